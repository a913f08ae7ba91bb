#include "platform/unicode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace mykestrix::platform;

namespace {

using Units = std::vector<std::uint16_t>;

struct Utf8Case {
  const char* label;
  std::string utf8;
  Units units;
};

TEST(Unicode, Utf8ToUtf16ReplacesEachBadSequence) {
  const std::vector<Utf8Case> cases{
      {"ascii", "Ab", {0x41, 0x62}},
      {"two bytes", "\xC3\xA9", {0xE9}},
      {"four bytes as a pair", "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
      {"cut short", "a\xC3", {0x61, 0xFFFD}},
      {"overlong", "\xC0\xAF", {0xFFFD, 0xFFFD}},
      {"an encoded surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
      {"past U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_to_utf16(c.utf8), c.units) << c.label;
}

struct Utf16Case {
  const char* label;
  Units units;
  std::string utf8;
  bool lossless;
};

TEST(Unicode, Utf16ToUtf8SaysWhetherAnythingWasReplaced) {
  const std::vector<Utf16Case> cases{
      {"empty", {}, "", true},
      {"bmp", {0x41, 0xE9, 0x20AC}, "A\xC3\xA9\xE2\x82\xAC", true},
      {"a pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80", true},
      {"a lone high surrogate at the end", {0x41, 0xD83D}, "A\xEF\xBF\xBD", false},
      {"a low surrogate first",
       {0xDE00, 0x41},
       "\xEF\xBF\xBD"
       "A",
       false},
  };
  for (const auto& c : cases) {
    bool lossless = !c.lossless;
    EXPECT_EQ(utf16_to_utf8(c.units, &lossless), c.utf8) << c.label;
    EXPECT_EQ(lossless, c.lossless) << c.label;
    EXPECT_EQ(utf16_to_utf8(c.units), c.utf8) << c.label;
  }
}

TEST(Unicode, Utf16UnitsInEitherByteOrderDropAnOddLastByte) {
  const std::vector<std::uint8_t> bytes{0x41, 0x00, 0x3D, 0xD8, 0x7F};
  EXPECT_EQ(utf16_units(bytes), (Units{0x0041, 0xD83D}));
  EXPECT_EQ(utf16_units(bytes, false), (Units{0x4100, 0x3DD8}));
  EXPECT_EQ(utf16_units(std::vector<std::uint8_t>{0x41}), Units{});
}

}  // namespace
