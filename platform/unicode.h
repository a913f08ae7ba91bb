#pragma once
// UTF-8 and UTF-16 text: the registry stores UTF-16LE, files such as INF files come in UTF-16
// of either byte order, and the rest of the system speaks UTF-8.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mykestrix::platform {

// Appends one code point (at most U+10FFFF) as UTF-8.
void append_utf8(std::string& out, char32_t code_point);

// Invalid UTF-8 becomes U+FFFD.
std::vector<std::uint16_t> utf8_to_utf16(std::string_view text);
// Unpaired surrogates become U+FFFD; `lossless` (when given) says whether none occurred.
std::string utf16_to_utf8(std::span<const std::uint16_t> units, bool* lossless = nullptr);
// The UTF-16 units of bytes in the given byte order (an odd last byte is dropped).
std::vector<std::uint16_t> utf16_units(std::span<const std::uint8_t> bytes, bool little_endian = true);

}  // namespace mykestrix::platform
