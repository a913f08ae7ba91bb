// The Unicode character properties: the same answers from ICU and from the Windows calls.
#include <gtest/gtest.h>

#include "platform/unicode_properties.h"

namespace mykestrix::platform {
namespace {

struct Case {
  char32_t cp;
  bool printable, extend, space;
  const char* what;
};

constexpr Case cases[] = {
    {U'a', true, false, false, "letter"},
    {0x00E9, true, false, false, "precomposed letter e acute"},
    {0x4E2D, true, false, false, "CJK ideograph"},
    {0x0915, true, false, false, "Devanagari letter"},
    {0x1F600, true, false, false, "emoji above the first plane"},
    {0x0001, false, false, false, "control"},
    {0x007F, false, false, false, "delete"},
    {0x0085, false, false, true, "next line (control, white space)"},
    {0x0009, false, false, true, "tab"},
    {0x00AD, false, false, false, "soft hyphen (format)"},
    {0x200B, false, false, false, "zero width space (format)"},
    {0xFEFF, false, false, false, "byte order mark (format)"},
    {0x2028, false, false, true, "line separator"},
    {0x2029, false, false, true, "paragraph separator"},
    {0x00A0, false, false, true, "no-break space"},
    {0x3000, false, false, true, "ideographic space"},
    {U' ', false, false, true, "plain space (a space separator)"},
    {0xE000, false, false, false, "private use"},
    {0xF0000, false, false, false, "private use above the first plane"},
    {0xD800, false, false, false, "surrogate"},
    {0x0378, false, false, false, "unassigned"},
    {0x10FFFF, false, false, false, "noncharacter"},
    {0x0301, true, true, false, "combining acute accent"},
    {0x200C, false, true, false, "zero width non-joiner (format, extends)"},
    {0x1F3FB, true, false, false, "skin tone modifier (a symbol, not a mark)"},
    {0xE0041, false, true, false, "tag letter (format, extends)"},
    {0xE0100, true, true, false, "variation selector above the first plane"},
    {0x093F, true, false, false, "Devanagari vowel sign i (spacing mark)"},
};

TEST(UnicodeProperties, AnswerAsUnicodeDefinesThem) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(is_printable_character(c.cp), c.printable);
    EXPECT_EQ(is_grapheme_extend(c.cp), c.extend);
    EXPECT_EQ(is_white_space(c.cp), c.space);
  }
}

}  // namespace
}  // namespace mykestrix::platform
