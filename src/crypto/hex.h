#pragma once
// Digest bytes as lower-case hexadecimal text.
#include <span>
#include <string>

namespace mykestrix::crypto::detail {

inline std::string lower_hex(std::span<const unsigned char> bytes) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const unsigned char byte : bytes) {
    text.push_back(HEX[byte >> 4]);
    text.push_back(HEX[byte & 0xF]);
  }
  return text;
}

}  // namespace mykestrix::crypto::detail
