// The text helpers as their callers use them: device, driver and process names lowered for
// matching, folded for comparing, repaired when a tool wrote invalid UTF-8, and trimmed by
// Unicode's White_Space. Both systems must give these answers.
#include <gtest/gtest.h>

#include "text/unicode.h"
#include "text/utf8_path.h"

namespace mykestrix::text {
namespace {

struct Case {
  const char* name;
  std::string in;
  std::string out;
};

TEST(TextLower, FullMappingInTheRootLocale) {
  const Case cases[] = {
      {"ASCII", "Microsoft GPU Core #1", "microsoft gpu core #1"},
      {"ASCII without letters", "0123 -_/\\", "0123 -_/\\"},
      {"dotted capital I keeps its dot as a combining mark", "İSTANBUL", "i\u0307stanbul"},
      {"dotless I lowers to i in the root locale", "ISPARTA", "isparta"},
      {"Turkish small letters stay", "ığşçöü", "ığşçöü"},
      {"Turkish capitals", "ĞŞÇÖÜ", "ğşçöü"},
      {"German capitals", "ÄÖÜ STRASSE", "äöü strasse"},
      {"sharp s stays", "Straße", "straße"},
      {"capital sharp s", "ẞ", "ß"},
      {"Greek capitals with tonos", "ΆΈΉΊΌΎΏ", "άέήίόύώ"},
      {"capital sigma ending a word takes the final form", "ΟΔΟΣ", "οδος"},
      {"each word ends with its own final sigma", "ΣΑΣ ΟΔΟΣ.", "σας οδος."},
      {"a sigma alone is no word end", "Σ", "σ"},
      {"sigma inside a word", "ΣΟΦΙΑ", "σοφια"},
      {"Cyrillic", "ДРАЙВЕР", "драйвер"},
      {"beyond the first plane unchanged", "GPU \U0001F680", "gpu \U0001F680"},
      {"an invalid byte becomes U+FFFD", "A\xFF" "B", "a\uFFFDb"},
      {"a cut sequence is one U+FFFD", "X\xE2\x82", "x\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_lower(c.in), c.out) << c.name;
}

TEST(TextUpper, FullMappingInTheRootLocale) {
  const Case cases[] = {
      {"ASCII", "pci\\ven_10de&dev_2484", "PCI\\VEN_10DE&DEV_2484"},
      {"ASCII without letters", "0123 -_/#", "0123 -_/#"},
      {"sharp s writes out SS", "Straße", "STRASSE"},
      {"capital sharp s stays", "ẞ", "ẞ"},
      {"i gains no dot in the root locale", "istanbul", "ISTANBUL"},
      {"dotless i", "ı", "I"},
      {"dotted capital I stays", "İ", "İ"},
      {"long s and micro sign", "\u017F\u00B5", "S\u039C"},
      {"y with diaeresis leaves Latin-1", "ÿ", "Ÿ"},
      {"title-case digraph", "ǅ ǆ", "Ǆ Ǆ"},
      {"apostrophe n", "\u0149", "\u02BCN"},
      {"j with caron keeps the caron as a mark", "\u01F0", "J\u030C"},
      {"ligatures", "\uFB01\uFB00\uFB03\uFB06", "FIFFFFIST"},
      {"Armenian ligature", "\u0587", "\u0535\u0552"},
      {"Greek with tonos and final sigma", "άέήίόύώ ς", "ΆΈΉΊΌΎΏ Σ"},
      {"Greek with dialytika and tonos", "\u0390", "\u0399\u0308\u0301"},
      {"subscript iota writes out a capital iota", "\u1FB3\u1F80", "\u0391\u0399\u1F08\u0399"},
      {"Cyrillic", "драйвер ёж", "ДРАЙВЕР ЁЖ"},
      {"beyond the first plane", "\U00010428 \U0001F680", "\U00010400 \U0001F680"},
      {"an invalid byte becomes U+FFFD", "a\xFF" "b", "A\uFFFDB"},
      {"a cut sequence is one U+FFFD", "x\xE2\x82", "X\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_upper(c.in), c.out) << c.name;
}

TEST(TextFold, CaseInsensitiveForms) {
  const Case cases[] = {
      {"ASCII", "NVIDIA GeForce", "nvidia geforce"},
      {"sharp s folds to ss", "Straße", "strasse"},
      {"capital sharp s folds to ss", "ẞ", "ss"},
      {"capitals and sharp s alike", "STRASSE", "strasse"},
      {"dotted capital I", "İ", "i\u0307"},
      {"final sigma folds to sigma", "οδος", "οδοσ"},
      {"capital sigma", "ΟΔΟΣ", "οδοσ"},
      {"micro sign is Greek mu", "\u00B5s", "\u03BCs"},
      {"long s", "\u017F", "s"},
      {"ligatures", "\uFB01le \uFB00", "file ff"},
  };
  for (const auto& c : cases) EXPECT_EQ(fold_case(c.in), c.out) << c.name;
  EXPECT_EQ(fold_case("Straße"), fold_case("STRASSE"));
}

TEST(TextValidUtf8, EachMaximalInvalidSequenceIsOneReplacement) {
  const Case cases[] = {
      {"valid text unchanged", "Çalışma € \U0001F4CB", "Çalışma € \U0001F4CB"},
      {"lone continuation byte", "a\x80z", "a\uFFFDz"},
      {"lone lead byte at the end", "a\xC3", "a\uFFFD"},
      {"cut three-byte sequence", "\xE2\x82z", "\uFFFDz"},
      {"cut four-byte sequence", "\xF0\x9F\x98", "\uFFFD"},
      {"encoded surrogate: three bytes, three replacements", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
      {"overlong form", "\xC0\xAF", "\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_valid_utf8(c.in), c.out) << c.name;
}

TEST(TextTrim, UnicodeWhiteSpaceOnBothSides) {
  const Case cases[] = {
      {"ASCII blanks and line ends", " \t\r\nGPU\n ", "GPU"},
      {"no-break space and ideographic space", "\u00A0\u3000Name\u3000", "Name"},
      {"line separator and next line", "\u2028x\u0085", "x"},
      {"zero width space is no white space", "\u200Bx\u200B", "\u200Bx\u200B"},
      {"inner white space stays", "  a  b  ", "a  b"},
      {"only white space", " \u00A0 ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trim(c.in), c.out) << c.name;
  EXPECT_EQ(trim_start("\u3000 a "), "a ");
  EXPECT_EQ(trim_end(" a \u3000"), " a");
  // An invalid byte ends the trim.
  EXPECT_EQ(trim(" \xFF "), "\xFF");
}

TEST(TextFirstWord, UpToTheFirstWhiteSpace) {
  const Case cases[] = {
      {"leading blanks", "  12 ab", "12"},
      {"ideographic space ends the word", "名前\u3000次", "名前"},
      {"an invalid byte belongs to the word", "a\xFF" "b c", "a\xFF" "b"},
      {"nothing but white space", " \t", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(first_word(c.in), c.out) << c.name;
}

TEST(TextWhiteSpace, TheUnicodeProperty) {
  for (char32_t cp : {U'\t', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u2000', U'\u200A', U'\u2028', U'\u2029',
                      U'\u202F', U'\u205F', U'\u3000'}) {
    EXPECT_TRUE(is_white_space(cp)) << static_cast<unsigned>(cp);
  }
  for (char32_t cp : {U'a', U'\u200B', U'\u180E', U'\uFEFF', U'\u0000', U'\U0001F680'}) {
    EXPECT_FALSE(is_white_space(cp)) << static_cast<unsigned>(cp);
  }
}

TEST(TextAlphanumeric, AlphabeticOrNumericValue) {
  struct Char {
    const char* name;
    char32_t cp;
    bool alphanumeric;
  };
  const Char cases[] = {
      {"ASCII letter", U'q', true},
      {"ASCII digit", U'7', true},
      {"underscore", U'_', false},
      {"hyphen", U'-', false},
      {"space", U' ', false},
      {"full stop", U'.', false},
      {"Latin letter with accent", U'\u00E9', true},
      {"feminine ordinal is a letter", U'\u00AA', true},
      {"superscript two has a numeric value", U'\u00B2', true},
      {"vulgar fraction one half", U'\u00BD', true},
      {"multiplication sign", U'\u00D7', false},
      {"Cyrillic", U'\u0436', true},
      {"Greek combining ypogegrammeni is alphabetic", U'\u0345', true},
      {"combining acute is not", U'\u0301', false},
      {"Arabic-Indic digit three", U'\u0663', true},
      {"Devanagari vowel sign is alphabetic", U'\u0941', true},
      {"Devanagari virama is not", U'\u094D', false},
      {"Bengali currency numerator has a numeric value", U'\u09F4', true},
      {"Roman numeral twelve", U'\u216B', true},
      {"circled digit one", U'\u2460', true},
      {"CJK ideograph", U'\u4E2D', true},
      {"Hangul syllable", U'\uAC00', true},
      {"ideographic full stop", U'\u3002', false},
      {"unassigned", U'\u0378', false},
      {"private use", U'\uE000', false},
      {"Deseret capital beyond the first plane", U'\U00010400', true},
      {"Gothic letter with a numeric value", U'\U00010341', true},
      {"mathematical double-struck digit zero", U'\U0001D7D8', true},
      {"CJK ideograph of the second plane", U'\U00020000', true},
      {"emoji", U'\U0001F680', false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_alphanumeric(c.cp), c.alphanumeric) << c.name;
}

TEST(TextCodePoints, OneCharacterOrOneMaximalInvalidPartPerStep) {
  struct Step {
    const char* name;
    std::string in;
    std::size_t length;
    std::optional<char32_t> code_point;
  };
  const Step cases[] = {
      {"ASCII", "ab", 1, U'a'},
      {"two bytes", "\u00E9x", 2, U'\u00E9'},
      {"three bytes", "\u4E2D", 3, U'\u4E2D'},
      {"four bytes", "\U0001F680", 4, U'\U0001F680'},
      {"a stray continuation byte", "\x80" "a", 1, std::nullopt},
      {"a cut three-byte sequence is one step", "\xE2\x82" "a", 2, std::nullopt},
      {"an encoded surrogate stops at its second byte", "\xED\xA0\x80", 1, std::nullopt},
      {"a byte that never starts a sequence", "\xFF", 1, std::nullopt},
  };
  for (const auto& c : cases) {
    const CodePointStep step = next_code_point(c.in);
    EXPECT_EQ(step.length, c.length) << c.name;
    EXPECT_EQ(step.code_point, c.code_point) << c.name;
  }
}

TEST(TextLatin1, EachByteIsItsCodePoint) {
  EXPECT_EQ(latin1_to_utf8("Stra\xDF" "e \xA9"), "Straße ©");
  EXPECT_EQ(latin1_to_utf8(std::string("\x00\x7F\x80\xFF", 4)), std::string("\x00\x7F\xC2\x80\xC3\xBF", 6));
}

TEST(TextPaths, UnicodeNamesSurviveTheWayIntoAPathAndBack) {
  for (const std::string name : {"plain", "J\u00F6rg", "\u03A9mega \u4E2D\u6587", "\U0001F4C1 folder"}) {
    const std::filesystem::path path = path_from_utf8(name);
    // (GoogleTest as built for Windows cannot print u8strings: compared, not printed.)
    EXPECT_TRUE(path.u8string() == std::u8string(name.begin(), name.end())) << name;
    EXPECT_EQ(path_to_utf8(path), name);
    EXPECT_EQ(path_to_utf8(path_from_utf8("top") / path), path_to_utf8(path_from_utf8("top")) +
                                                             static_cast<char>(std::filesystem::path::preferred_separator) +
                                                             name);
  }
}

}  // namespace
}  // namespace mykestrix::text
