// SHA-256 from Windows' own BCrypt, so that the Windows build needs no OpenSSL.
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <array>
#include <climits>
#include <new>

#include "crypto/hex.h"
#include "crypto/sha256.h"

namespace mykestrix::crypto {

struct Sha256::Context {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~Context() {
    if (hash) ::BCryptDestroyHash(hash);
    if (algorithm) ::BCryptCloseAlgorithmProvider(algorithm, 0);
  }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  // Only a system without the algorithm or without memory fails here; there is no digest then.
  if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&context_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
      !BCRYPT_SUCCESS(::BCryptCreateHash(context_->algorithm, &context_->hash, nullptr, 0, nullptr, 0, 0))) {
    throw std::bad_alloc();
  }
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const std::byte> bytes) {
  // BCryptHashData takes at most ULONG bytes a call.
  while (!bytes.empty()) {
    const std::size_t piece = std::min<std::size_t>(bytes.size(), ULONG_MAX);
    ::BCryptHashData(context_->hash, reinterpret_cast<PUCHAR>(const_cast<std::byte*>(bytes.data())),
                     static_cast<ULONG>(piece), 0);
    bytes = bytes.subspan(piece);
  }
}

std::string Sha256::hex_digest() {
  std::array<unsigned char, 32> digest{};
  ::BCryptFinishHash(context_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
  return detail::lower_hex(digest);
}

}  // namespace mykestrix::crypto
