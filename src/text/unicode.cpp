#include "text/unicode.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace mykestrix::text {
namespace {

std::string to_utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

icu::UnicodeString from_utf8(std::string_view utf8) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
}

// Decodes the code point that starts at `at`; returns its length, 0 for an invalid sequence.
std::size_t decode_at(std::string_view s, std::size_t at, UChar32& cp) {
  std::int32_t i = static_cast<std::int32_t>(at);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
  U8_NEXT(bytes, i, static_cast<std::int32_t>(s.size()), cp);
  if (cp < 0) return 0;
  return static_cast<std::size_t>(i) - at;
}

}  // namespace

std::string to_lower(std::string_view utf8) { return to_utf8(from_utf8(utf8).toLower(icu::Locale::getRoot())); }

std::string to_valid_utf8(std::string_view bytes) { return to_utf8(from_utf8(bytes)); }

std::string fold_case(std::string_view utf8) { return to_utf8(from_utf8(utf8).foldCase()); }

bool is_white_space(char32_t code_point) { return u_isUWhiteSpace(static_cast<UChar32>(code_point)) != 0; }

std::string_view trim_start(std::string_view utf8) {
  std::size_t at = 0;
  while (at < utf8.size()) {
    UChar32 cp = 0;
    const std::size_t len = decode_at(utf8, at, cp);
    if (len == 0 || !is_white_space(static_cast<char32_t>(cp))) break;
    at += len;
  }
  return utf8.substr(at);
}

std::string_view trim_end(std::string_view utf8) {
  std::size_t end = utf8.size();
  while (end > 0) {
    // Step back over continuation bytes to the start of the last code point.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    UChar32 cp = 0;
    const std::size_t len = decode_at(utf8, start, cp);
    if (len == 0 || start + len != end || !is_white_space(static_cast<char32_t>(cp))) break;
    end = start;
  }
  return utf8.substr(0, end);
}

std::string_view trim(std::string_view utf8) { return trim_end(trim_start(utf8)); }

std::string_view first_word(std::string_view utf8) {
  const std::string_view s = trim_start(utf8);
  std::size_t end = 0;
  while (end < s.size()) {
    UChar32 cp = 0;
    const std::size_t len = decode_at(s, end, cp);
    if (len == 0) {
      ++end;  // an invalid byte is part of the word
      continue;
    }
    if (is_white_space(static_cast<char32_t>(cp))) break;
    end += len;
  }
  return s.substr(0, end);
}

std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return out;
}

}  // namespace mykestrix::text
