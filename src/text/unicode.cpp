// The parts of the text helpers that need no case tables: trimming and words by White_Space
// (the platform's character properties) and the ISO-8859-1 reader. Case mapping and repair of
// invalid bytes are the system's own (unicode_<system>.cpp).
#include "text/unicode.h"

#include "json/utf8_scan.h"
#include "platform/unicode_properties.h"

namespace mykestrix::text {
namespace {

// Decodes the code point that starts at `at`; returns its length, 0 for an invalid sequence.
std::size_t decode_at(std::string_view s, std::size_t at, char32_t& cp) {
  const auto step = json::detail::scan_utf8(s, at);
  if (!step.valid) return 0;
  cp = step.code_point;
  return step.length;
}

}  // namespace

bool is_white_space(char32_t code_point) { return platform::is_white_space(code_point); }

bool is_alphanumeric(char32_t code_point) { return platform::is_alphanumeric(code_point); }

CodePointStep next_code_point(std::string_view utf8) {
  const auto step = json::detail::scan_utf8(utf8, 0);
  if (!step.valid) return {step.length, std::nullopt};
  return {step.length, step.code_point};
}

std::string_view trim_start(std::string_view utf8) {
  std::size_t at = 0;
  while (at < utf8.size()) {
    char32_t cp = 0;
    const std::size_t len = decode_at(utf8, at, cp);
    if (len == 0 || !is_white_space(cp)) break;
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
    char32_t cp = 0;
    const std::size_t len = decode_at(utf8, start, cp);
    if (len == 0 || start + len != end || !is_white_space(cp)) break;
    end = start;
  }
  return utf8.substr(0, end);
}

std::string_view trim(std::string_view utf8) { return trim_end(trim_start(utf8)); }

std::string_view first_word(std::string_view utf8) {
  const std::string_view s = trim_start(utf8);
  std::size_t end = 0;
  while (end < s.size()) {
    char32_t cp = 0;
    const std::size_t len = decode_at(s, end, cp);
    if (len == 0) {
      ++end;  // an invalid byte is part of the word
      continue;
    }
    if (is_white_space(cp)) break;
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
