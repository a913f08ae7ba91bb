#pragma once
// Text helpers for names that come from drivers, WMI and the hardware-monitor library. They
// follow Unicode (full case mapping, the White_Space property), never ASCII-only rules, because
// device names are not always ASCII.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mykestrix::text {

// Full Unicode lower-casing in the root locale ("İ" becomes "i̇", "ẞ" becomes "ß"). Invalid
// UTF-8 sequences become U+FFFD.
std::string to_lower(std::string_view utf8);
// Full Unicode upper-casing in the root locale ("ß" becomes "SS", "ŉ" becomes "ʼN"). Invalid
// UTF-8 sequences become U+FFFD.
std::string to_upper(std::string_view utf8);
// The text with each invalid UTF-8 sequence as U+FFFD (valid text comes back unchanged).
std::string to_valid_utf8(std::string_view bytes);
// Bytes read as ISO-8859-1 (each byte the code point of its value), so any bytes give UTF-8.
std::string latin1_to_utf8(std::string_view bytes);
// Full Unicode case folding, for case-insensitive comparison ("Straße" and "STRASSE" fold alike).
std::string fold_case(std::string_view utf8);

// The text without leading / trailing / surrounding White_Space characters (U+0020, U+0009,
// U+00A0, U+2028, U+3000 …). The bytes must be valid UTF-8; an invalid byte ends the trim.
std::string_view trim_start(std::string_view utf8);
std::string_view trim_end(std::string_view utf8);
std::string_view trim(std::string_view utf8);

bool is_white_space(char32_t code_point);

// Unicode's Alphabetic, or a character with a numeric value: letters and letter-like marks,
// digits, numerals and fractions of every script ("é", "ж", "中", "٣", "½", "Ⅻ"), not "_" or "-".
bool is_alphanumeric(char32_t code_point);

// The character that starts non-empty UTF-8 and the bytes it takes; an invalid sequence takes
// its maximal invalid part (at least one byte) and has no code point.
struct CodePointStep {
  std::size_t length = 1;
  std::optional<char32_t> code_point;
};
CodePointStep next_code_point(std::string_view utf8);

// The first White_Space-separated word ("  12 ab" gives "12"); empty when there is none.
std::string_view first_word(std::string_view utf8);

}  // namespace mykestrix::text
