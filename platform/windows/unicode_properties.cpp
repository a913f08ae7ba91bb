// Unicode character properties from GetStringTypeW, which classifies one UTF-16 unit of the
// Basic Multilingual Plane: control characters, defined ones and non-spacing marks (a mark that
// is no letter extends the grapheme before it). Format
// characters (Cf), space separators and white space are fixed sets Unicode keeps stable; the
// planes above the first are answered from their fixed private-use and tag ranges. Letters and
// numbers come from Unicode's own list (alphanumeric_ranges.h).
#include <algorithm>
#include <array>
#include <utility>

#include "platform/unicode_properties.h"
#include "platform/windows/alphanumeric_ranges.h"
#include "platform/windows/win32.h"

namespace mykestrix::platform {
namespace {

using Range = std::pair<char32_t, char32_t>;

template <std::size_t N>
bool in(const std::array<Range, N>& ranges, char32_t cp) {
  for (const auto& [first, last] : ranges)
    if (cp >= first && cp <= last) return true;
  return false;
}

// General category Cf.
constexpr std::array<Range, 21> format_characters{{
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
}};

// General category Zs (the plain space among them).
constexpr std::array<Range, 7> space_separators{{
    {0x0020, 0x0020},
    {0x00A0, 0x00A0},
    {0x1680, 0x1680},
    {0x2000, 0x200A},
    {0x202F, 0x202F},
    {0x205F, 0x205F},
    {0x3000, 0x3000},
}};

constexpr std::array<Range, 4> private_use{{
    {0xE000, 0xF8FF},
    {0xF0000, 0xFFFFD},
    {0x100000, 0x10FFFD},
    {0xD800, 0xDFFF} /* surrogates */,
}};

constexpr std::array<Range, 10> white_space{{
    {0x0009, 0x000D},
    {0x0020, 0x0020},
    {0x0085, 0x0085},
    {0x00A0, 0x00A0},
    {0x1680, 0x1680},
    {0x2000, 0x200A},
    {0x2028, 0x2029},
    {0x202F, 0x202F},
    {0x205F, 0x205F},
    {0x3000, 0x3000},
}};

// Grapheme_Extend above the first plane and the joiners GetStringTypeW does not mark.
constexpr std::array<Range, 3> extend_beyond{{
    {0x200C, 0x200C},
    {0xE0020, 0xE007F},
    {0xE0100, 0xE01EF},
}};

WORD string_type(DWORD info, char32_t cp) {
  const wchar_t unit = static_cast<wchar_t>(cp);
  WORD type = 0;
  if (!::GetStringTypeW(info, &unit, 1, &type)) return 0;
  return type;
}

}  // namespace

bool is_printable_character(char32_t cp) {
  if (cp > 0x10FFFF || in(private_use, cp) || in(format_characters, cp) || in(space_separators, cp)) return false;
  if (cp == 0x2028 || cp == 0x2029) return false;
  if (cp > 0xFFFF) return (cp & 0xFFFE) != 0xFFFE;  // the last two of every plane are noncharacters
  const WORD type = string_type(CT_CTYPE1, cp);
  return (type & C1_DEFINED) != 0 && (type & C1_CNTRL) == 0;
}

bool is_grapheme_extend(char32_t cp) {
  if (in(extend_beyond, cp)) return true;
  if (cp > 0xFFFF || in(private_use, cp)) return false;
  // A precomposed letter ("é") is marked non-spacing too, for the mark inside it; a mark of
  // its own is no letter.
  const WORD type = string_type(CT_CTYPE3, cp);
  return (type & C3_NONSPACING) != 0 && (type & C3_ALPHA) == 0;
}

bool is_white_space(char32_t cp) { return in(white_space, cp); }

bool is_alphanumeric(char32_t cp) {
  // The first range that ends at or after the character holds it, if any does.
  const auto* range = std::lower_bound(windows::kAlphanumericRanges.begin(), windows::kAlphanumericRanges.end(), cp,
                                       [](const Range& r, char32_t c) { return r.second < c; });
  return range != windows::kAlphanumericRanges.end() && range->first <= cp;
}

}  // namespace mykestrix::platform
