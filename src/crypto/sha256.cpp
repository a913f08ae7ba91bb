// The parts of SHA-256 every system's implementation shares.
#include "crypto/sha256.h"

namespace mykestrix::crypto {

void Sha256::update(std::string_view bytes) { update(std::as_bytes(std::span(bytes.data(), bytes.size()))); }

std::string sha256_hex(std::string_view bytes) {
  Sha256 digest;
  digest.update(bytes);
  return digest.hex_digest();
}

}  // namespace mykestrix::crypto
