// UTF-8 validation, lossy decoding and trimming of trailing Unicode white space.
#include <gtest/gtest.h>

#include <string>

#include "json/utf8.h"

namespace mykestrix::json {
namespace {

const std::string R = "\xEF\xBF\xBD";

TEST(Utf8, ValidationRejectsEveryIllFormedSequence) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"ascii", true},
      {"\xC3\xA9", true},
      {"\xE2\x82\xAC", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
      {"\xEF\xBF\xBD", true},
      {"\xff", false},
      {"\x80", false},              // lone continuation byte
      {"\xC0\x80", false},          // overlong NUL
      {"\xE0\x80\x80", false},      // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xE2\x82", false},          // truncated
      {"a\xC3", false},
  };
  for (const auto& [bytes, valid] : cases) EXPECT_EQ(is_valid_utf8(bytes), valid) << bytes;
}

TEST(Utf8, LossyDecodingReplacesEachMaximalInvalidSubpart) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\xff"
       "b",
       "a" + R + "b"},
      {"\xE2\x82", R},  // a truncated sequence is one replacement
      {"\xE2\x82z", R + "z"},
      {"\xF0\x9F\x98"
       "a",
       R + "a"},
      {"\xC0\x80", R + R},          // C0 never starts a sequence
      {"\xED\xA0\x80", R + R + R},  // a surrogate: ED A0 is not a valid prefix
      {"\xF4\x90\x80\x80", R + R + R + R},
      {"ok \xC3\xA9", "ok \xC3\xA9"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(decode_utf8_lossy(bytes), text);
}

TEST(Utf8, TrailingUnicodeWhiteSpaceIsDropped) {
  const std::pair<std::string, std::string> cases[] = {
      {"x \t\r\n", "x"},
      {"x\xC2\x85\xC2\xA0\xE2\x80\xA8\xE3\x80\x80\x0b\x0c", "x"},  // NEL, NBSP, LS, ideographic space, VT, FF
      {"x\xE2\x80\x8B", "x\xE2\x80\x8B"},                          // zero width space is not White_Space
      {" x ", " x"},
      {"   ", ""},
      {"", ""},
      {"\xC3\xA9", "\xC3\xA9"},
  };
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(trim_end_unicode_whitespace(text), trimmed);
}

}  // namespace
}  // namespace mykestrix::json
