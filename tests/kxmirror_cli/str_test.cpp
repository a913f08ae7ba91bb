#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <optional>
#include <string>

#include "util/intmap.h"
#include "util/str.h"

namespace kxmirror {
namespace {

struct integer_case {
  const char* text;
  std::optional<long> expected;
};

TEST(StrParseInteger, AcceptsOneCIntegerInSigned32BitRange) {
  const integer_case cases[] = {
      {"0", 0},
      {"42", 42},
      {"-42", -42},
      {"0x10", 16},
      {"0X1f", 31},
      {"010", 8},  // leading zero: octal
      {"2147483647", 2147483647},
      {"-2147483648", -2147483648L},
      {"2147483648", std::nullopt},  // one past the signed 32-bit range
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"12a", std::nullopt},
      {"1 ", std::nullopt},
      {"0x", std::nullopt},
      {"08", std::nullopt},  // not an octal digit
      {"abc", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vl_str_parse_integer(c.text), c.expected) << "text: '" << c.text << "'";
  }
}

TEST(StrParseIntegerWithSuffix, ScalesByKAndMAndRefusesWhatOverflows) {
  const integer_case cases[] = {
      {"8M", 8000000},
      {"8m", 8000000},
      {"128K", 128000},
      {"128k", 128000},
      {"0x10K", 16000},
      {"2147483K", 2147483000},
      {"2148483K", std::nullopt},
      {"-2147483K", -2147483000L},
      {"2147M", 2147000000},
      {"2148M", std::nullopt},
      {"-2148M", std::nullopt},
      {"K", std::nullopt},  // a suffix alone
      {"M", std::nullopt},
      {"8MK", std::nullopt},
      {"8M ", std::nullopt},
      {"8G", std::nullopt},
      {"", std::nullopt},
      {"1234", 1234},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vl_str_parse_integer_with_suffix(c.text), c.expected) << "text: '" << c.text << "'";
  }
}

TEST(StrParseIntegers, SplitsOnTheSeparatorUpToTheMaximumCount) {
  struct list_case {
    const char* text;
    std::optional<std::size_t> count;
    long first, second;
  };
  const list_case cases[] = {
      {"27183:27199", 2, 27183, 27199}, {"5000", 1, 5000, 0},        {"0x10:010", 2, 16, 8},
      {"1:2:3", std::nullopt, 0, 0},    {"1:", std::nullopt, 0, 0},  {":1", std::nullopt, 0, 0},
      {"1::2", std::nullopt, 0, 0},     {"1;2", std::nullopt, 0, 0}, {"", std::nullopt, 0, 0},
  };
  for (const auto& c : cases) {
    long out[2] = {0, 0};
    std::optional<std::size_t> count = vl_str_parse_integers(c.text, ':', 2, out);
    EXPECT_EQ(count, c.count) << c.text;
    if (count && c.count) {
      EXPECT_EQ(out[0], c.first) << c.text;
      if (*count == 2) {
        EXPECT_EQ(out[1], c.second) << c.text;
      }
    }
  }
}

TEST(StrListContains, AnElementMatchesWhenItBeginsTheItem) {
  EXPECT_TRUE(vl_str_list_contains("mov,mp4", ',', "mp4"));
  EXPECT_TRUE(vl_str_list_contains("mov,mp4", ',', "mov"));
  EXPECT_TRUE(vl_str_list_contains("mov,mp4", ',', "mp4a"));
  EXPECT_FALSE(vl_str_list_contains("mov,mp4", ',', "mkv"));
  EXPECT_FALSE(vl_str_list_contains("mov,mp4", ',', "mp"));
  EXPECT_FALSE(vl_str_list_contains("mov", ',', "mo"));
}

TEST(StrUtf8TruncationIndex, NeverSplitsACharacter) {
  const char* a_e_acute = "a\xC3\xA9";  // "aé"
  EXPECT_EQ(vl_str_utf8_truncation_index(a_e_acute, 2), 1u);
  EXPECT_EQ(vl_str_utf8_truncation_index(a_e_acute, 3), 3u);
  EXPECT_EQ(vl_str_utf8_truncation_index(a_e_acute, 10), 3u);
  EXPECT_EQ(vl_str_utf8_truncation_index("abcdef", 4), 4u);
  // A four-byte character cut at any of its inner bytes goes back to its lead byte.
  const char* emoji = "ab\xF0\x9F\x98\x80";
  for (std::size_t max = 3; max <= 5; ++max) {
    EXPECT_EQ(vl_str_utf8_truncation_index(emoji, max), 2u) << max;
  }
  EXPECT_EQ(vl_str_utf8_truncation_index(emoji, 6), 6u);
}

TEST(StrWrapLines, PlacesWordsGreedilyWithTheIndent) {
  struct wrap_case {
    const char* text;
    unsigned columns, indent;
    const char* expected;
  };
  const wrap_case cases[] = {
      {"aaa bbb ccc", 12, 2, "  aaa bbb\n  ccc"},
      {"aaa bbb ccc", 11, 0, "aaa bbb ccc"},
      {"aaa bbb ccc", 10, 0, "aaa bbb\nccc"},
      // A line feed of the text is copied and the next line indented.
      {"one\ntwo", 20, 4, "    one\n    two"},
      // A word longer than the line stands alone on its line, past the limit.
      {"a verylongwordhere b", 10, 2, "  a\n  verylongwordhere\n  b"},
      {"verylongwordhere", 8, 2, "  verylongwordhere"},
      // A separator at the very end is copied too.
      {"end\n", 20, 2, "  end\n"},
      {"end ", 20, 2, "  end "},
      {"", 20, 3, "   "},
      // Runs of spaces are kept while they fit, and never push a line past the limit.
      {"a  b", 3, 0, "a \nb"},
      {"ab    cd", 5, 0, "ab   \ncd"},
  };
  for (const auto& c : cases) {
    std::optional<std::string> out = vl_str_wrap_lines(c.text, c.columns, c.indent);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, c.expected) << "text: '" << c.text << "' columns " << c.columns;
  }
}

TEST(StrWrapLines, NoLineEndsBeyondTheColumnsUnlessOneWordIsLonger) {
  const char* text =
      "Encode the video at the given bit rate, expressed in bits/s. Unit suffixes are "
      "supported: 'K' (x1000) and 'M' (x1000000).\nDefault is 8M (8000000).";
  for (unsigned cols = 20; cols <= 100; cols += 7) {
    std::string out = *vl_str_wrap_lines(text, cols, 8);
    std::size_t start = 0;
    while (start < out.size()) {
      std::size_t end = out.find('\n', start);
      std::string line = out.substr(start, end == std::string::npos ? std::string::npos : end - start);
      EXPECT_LE(line.size(), cols) << "columns " << cols << ": '" << line << "'";
      EXPECT_EQ(line.rfind("        ", 0), 0u) << "line without indent: '" << line << "'";
      if (end == std::string::npos) {
        break;
      }
      start = end + 1;
    }
  }
}

TEST(StrIndexOfColumn, FindsColumnsSeparatedByRunsOfSeparators) {
  const char* line = "0123456789ABCDEF\tdevice  usb:1-1 product:x";
  EXPECT_EQ(vl_str_index_of_column(line, 0, " \t"), 0);
  EXPECT_EQ(vl_str_index_of_column(line, 1, " \t"), 17);
  EXPECT_EQ(vl_str_index_of_column(line, 2, " \t"), 25);
  EXPECT_EQ(vl_str_index_of_column(line, 3, " \t"), 33);
  EXPECT_EQ(vl_str_index_of_column(line, 4, " \t"), -1);
  EXPECT_EQ(vl_str_index_of_column("a b", 5, " "), -1);
}

TEST(StrRemoveTrailingCr, RemovesOnlyTrailingCarriageReturns) {
  char line[] = "device\r\r";
  EXPECT_EQ(vl_str_remove_trailing_cr(line, std::strlen(line)), 6u);
  EXPECT_STREQ(line, "device");
  char inner[] = "a\rb";
  EXPECT_EQ(vl_str_remove_trailing_cr(inner, 3), 3u);
  EXPECT_STREQ(inner, "a\rb");
}

TEST(StrToHexString, ThreeCharactersPerByte) {
  const std::uint8_t data[] = {0x00, 0x7F, 0xAB, 0xFF};
  EXPECT_EQ(*vl_str_to_hex_string(data, sizeof(data)), "00 7F AB FF ");
  EXPECT_EQ(*vl_str_to_hex_string(data, 0), "");
}

TEST(IntMap, FindsTheFirstEntryWithTheKey) {
  static const vl_intmap_entry<const char*> entries[] = {{1, "one"}, {2, "two"}, {1, "again"}};
  ASSERT_NE(vl_intmap_find_entry(entries, 1), nullptr);
  EXPECT_STREQ(vl_intmap_find_entry(entries, 1)->value, "one");
  EXPECT_STREQ(vl_intmap_find_entry(entries, 2)->value, "two");
  EXPECT_EQ(vl_intmap_find_entry(entries, 3), nullptr);
}

}  // namespace
}  // namespace kxmirror
