#pragma once
// SHA-256 (FIPS 180-4) fed piece by piece, answered as 64 lower-case hexadecimal characters.
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace mykestrix::crypto {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void update(std::span<const std::byte> bytes);
  void update(std::string_view bytes);
  // The digest of everything fed so far; the object is spent afterwards.
  std::string hex_digest();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

std::string sha256_hex(std::string_view bytes);

}  // namespace mykestrix::crypto
