// Case mapping and repair of invalid bytes on Windows, which ships no ICU the program may count
// on. LCMapStringEx maps case one UTF-16 unit to one; the few mappings Unicode makes
// context-dependent or longer than one character are applied around it, so the answers are the
// ones ICU gives on the other system: the dotted capital I lowers to "i" and a combining dot,
// a capital sigma that ends a word lowers to the final form, and folding writes out the sharp s,
// the ligatures and the Greek letter variants; upper-casing writes out the characters whose
// capital form is longer than one character (the sharp s, the ligatures, the Greek letters with
// a subscript iota).
#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "json/utf8.h"
#include "platform/unicode.h"
#include "platform/windows/win32.h"
#include "text/unicode.h"

namespace mykestrix::text {
namespace {

constexpr char32_t kCapitalDottedI = 0x0130;
constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kFinalSigma = 0x03C2;

// Full case folding where it differs from lower-casing one character by one.
constexpr std::array<std::pair<char32_t, std::u32string_view>, 28> kFolds{{
    {0x00B5, U"\u03BC"},        {0x00DF, U"ss"},           {0x0149, U"\u02BCn"},       {0x017F, U"s"},
    {0x01F0, U"j\u030C"},       {0x0390, U"\u03B9\u0308\u0301"}, {0x03B0, U"\u03C5\u0308\u0301"},
    {0x03C2, U"\u03C3"},        {0x03D0, U"\u03B2"},       {0x03D1, U"\u03B8"},        {0x03D5, U"\u03C6"},
    {0x03D6, U"\u03C0"},        {0x03F0, U"\u03BA"},       {0x03F1, U"\u03C1"},        {0x03F5, U"\u03B5"},
    {0x0587, U"\u0565\u0582"},  {0x1E9B, U"\u1E61"},       {0x1E9E, U"ss"},            {0x1FBE, U"\u03B9"},
    {0xFB00, U"ff"},            {0xFB01, U"fi"},           {0xFB02, U"fl"},            {0xFB03, U"ffi"},
    {0xFB04, U"ffl"},           {0xFB05, U"st"},           {0xFB06, U"st"},            {0x1E96, U"h\u0331"},
    {0x1E97, U"t\u0308"},
}};

// Full upper-casing where it is longer than one character (Unicode's unconditional special
// casing; the root locale has no conditional ones).
constexpr std::array<std::pair<char32_t, std::u32string_view>, 102> kUppers{{
    {0x00DF, U"\u0053\u0053"}, {0x0149, U"\u02BC\u004E"}, {0x01F0, U"\u004A\u030C"},
    {0x0390, U"\u0399\u0308\u0301"}, {0x03B0, U"\u03A5\u0308\u0301"}, {0x0587, U"\u0535\u0552"},
    {0x1E96, U"\u0048\u0331"}, {0x1E97, U"\u0054\u0308"}, {0x1E98, U"\u0057\u030A"},
    {0x1E99, U"\u0059\u030A"}, {0x1E9A, U"\u0041\u02BE"}, {0x1F50, U"\u03A5\u0313"},
    {0x1F52, U"\u03A5\u0313\u0300"}, {0x1F54, U"\u03A5\u0313\u0301"}, {0x1F56, U"\u03A5\u0313\u0342"},
    {0x1F80, U"\u1F08\u0399"}, {0x1F81, U"\u1F09\u0399"}, {0x1F82, U"\u1F0A\u0399"},
    {0x1F83, U"\u1F0B\u0399"}, {0x1F84, U"\u1F0C\u0399"}, {0x1F85, U"\u1F0D\u0399"},
    {0x1F86, U"\u1F0E\u0399"}, {0x1F87, U"\u1F0F\u0399"}, {0x1F88, U"\u1F08\u0399"},
    {0x1F89, U"\u1F09\u0399"}, {0x1F8A, U"\u1F0A\u0399"}, {0x1F8B, U"\u1F0B\u0399"},
    {0x1F8C, U"\u1F0C\u0399"}, {0x1F8D, U"\u1F0D\u0399"}, {0x1F8E, U"\u1F0E\u0399"},
    {0x1F8F, U"\u1F0F\u0399"}, {0x1F90, U"\u1F28\u0399"}, {0x1F91, U"\u1F29\u0399"},
    {0x1F92, U"\u1F2A\u0399"}, {0x1F93, U"\u1F2B\u0399"}, {0x1F94, U"\u1F2C\u0399"},
    {0x1F95, U"\u1F2D\u0399"}, {0x1F96, U"\u1F2E\u0399"}, {0x1F97, U"\u1F2F\u0399"},
    {0x1F98, U"\u1F28\u0399"}, {0x1F99, U"\u1F29\u0399"}, {0x1F9A, U"\u1F2A\u0399"},
    {0x1F9B, U"\u1F2B\u0399"}, {0x1F9C, U"\u1F2C\u0399"}, {0x1F9D, U"\u1F2D\u0399"},
    {0x1F9E, U"\u1F2E\u0399"}, {0x1F9F, U"\u1F2F\u0399"}, {0x1FA0, U"\u1F68\u0399"},
    {0x1FA1, U"\u1F69\u0399"}, {0x1FA2, U"\u1F6A\u0399"}, {0x1FA3, U"\u1F6B\u0399"},
    {0x1FA4, U"\u1F6C\u0399"}, {0x1FA5, U"\u1F6D\u0399"}, {0x1FA6, U"\u1F6E\u0399"},
    {0x1FA7, U"\u1F6F\u0399"}, {0x1FA8, U"\u1F68\u0399"}, {0x1FA9, U"\u1F69\u0399"},
    {0x1FAA, U"\u1F6A\u0399"}, {0x1FAB, U"\u1F6B\u0399"}, {0x1FAC, U"\u1F6C\u0399"},
    {0x1FAD, U"\u1F6D\u0399"}, {0x1FAE, U"\u1F6E\u0399"}, {0x1FAF, U"\u1F6F\u0399"},
    {0x1FB2, U"\u1FBA\u0399"}, {0x1FB3, U"\u0391\u0399"}, {0x1FB4, U"\u0386\u0399"},
    {0x1FB6, U"\u0391\u0342"}, {0x1FB7, U"\u0391\u0342\u0399"}, {0x1FBC, U"\u0391\u0399"},
    {0x1FC2, U"\u1FCA\u0399"}, {0x1FC3, U"\u0397\u0399"}, {0x1FC4, U"\u0389\u0399"},
    {0x1FC6, U"\u0397\u0342"}, {0x1FC7, U"\u0397\u0342\u0399"}, {0x1FCC, U"\u0397\u0399"},
    {0x1FD2, U"\u0399\u0308\u0300"}, {0x1FD3, U"\u0399\u0308\u0301"}, {0x1FD6, U"\u0399\u0342"},
    {0x1FD7, U"\u0399\u0308\u0342"}, {0x1FE2, U"\u03A5\u0308\u0300"}, {0x1FE3, U"\u03A5\u0308\u0301"},
    {0x1FE4, U"\u03A1\u0313"}, {0x1FE6, U"\u03A5\u0342"}, {0x1FE7, U"\u03A5\u0308\u0342"},
    {0x1FF2, U"\u1FFA\u0399"}, {0x1FF3, U"\u03A9\u0399"}, {0x1FF4, U"\u038F\u0399"},
    {0x1FF6, U"\u03A9\u0342"}, {0x1FF7, U"\u03A9\u0342\u0399"}, {0x1FFC, U"\u03A9\u0399"},
    {0xFB00, U"\u0046\u0046"}, {0xFB01, U"\u0046\u0049"}, {0xFB02, U"\u0046\u004C"},
    {0xFB03, U"\u0046\u0046\u0049"}, {0xFB04, U"\u0046\u0046\u004C"}, {0xFB05, U"\u0053\u0054"},
    {0xFB06, U"\u0053\u0054"}, {0xFB13, U"\u0544\u0546"}, {0xFB14, U"\u0544\u0535"},
    {0xFB15, U"\u0544\u053B"}, {0xFB16, U"\u054E\u0546"}, {0xFB17, U"\u0544\u053D"},
}};

std::u32string decode(std::string_view utf8) {
  const std::string valid = json::decode_utf8_lossy(utf8);
  const std::vector<std::uint16_t> units = platform::utf8_to_utf16(valid);
  std::u32string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = units[i];
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      out.push_back(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else {
      out.push_back(unit);
    }
  }
  return out;
}

std::string encode(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t cp : text) platform::append_utf8(out, cp);
  return out;
}

// One character mapped by the system's invariant linguistic casing (characters above the
// first plane come back as they are where the system has no mapping for them).
std::u32string system_case(char32_t cp, DWORD mapping) {
  std::u16string in;
  if (cp >= 0x10000) {
    in.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
    in.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
  } else {
    in.push_back(static_cast<char16_t>(cp));
  }
  std::array<wchar_t, 8> out{};
  const int n = ::LCMapStringEx(LOCALE_NAME_INVARIANT, mapping | LCMAP_LINGUISTIC_CASING,
                                reinterpret_cast<const wchar_t*>(in.data()), static_cast<int>(in.size()), out.data(),
                                static_cast<int>(out.size()), nullptr, nullptr, 0);
  if (n <= 0) return std::u32string(1, cp);
  std::vector<std::uint16_t> units(out.begin(), out.begin() + n);
  return decode(platform::utf16_to_utf8(units));
}

bool is_letter(char32_t cp) {
  if (cp > 0xFFFF) return false;
  const wchar_t unit = static_cast<wchar_t>(cp);
  WORD type = 0;
  return ::GetStringTypeW(CT_CTYPE1, &unit, 1, &type) && (type & C1_ALPHA) != 0;
}

// A capital sigma is the final form when a letter comes before it and none after it.
bool ends_word(const std::u32string& text, std::size_t at) {
  const bool letter_before = at > 0 && is_letter(text[at - 1]);
  const bool letter_after = at + 1 < text.size() && is_letter(text[at + 1]);
  return letter_before && !letter_after;
}

std::u32string lower(const std::u32string& text, bool final_sigma) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t cp = text[i];
    if (cp == kCapitalDottedI) {
      out += U"i\u0307";
    } else if (cp == kCapitalSigma && final_sigma && ends_word(text, i)) {
      out.push_back(kFinalSigma);
    } else if (cp < 0x80) {
      out.push_back(cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp);
    } else {
      out += system_case(cp, LCMAP_LOWERCASE);
    }
  }
  return out;
}

std::u32string upper(const std::u32string& text) {
  std::u32string out;
  out.reserve(text.size());
  for (const char32_t cp : text) {
    const auto* special =
        std::find_if(kUppers.begin(), kUppers.end(), [cp](const auto& u) { return u.first == cp; });
    if (special != kUppers.end()) {
      out += special->second;
    } else if (cp < 0x80) {
      out.push_back(cp >= 'a' && cp <= 'z' ? cp - ('a' - 'A') : cp);
    } else {
      out += system_case(cp, LCMAP_UPPERCASE);
    }
  }
  return out;
}

}  // namespace

std::string to_lower(std::string_view utf8) { return encode(lower(decode(utf8), true)); }

std::string to_upper(std::string_view utf8) { return encode(upper(decode(utf8))); }

std::string to_valid_utf8(std::string_view bytes) { return json::decode_utf8_lossy(bytes); }

std::string fold_case(std::string_view utf8) {
  const std::u32string lowered = lower(decode(utf8), false);
  std::u32string out;
  out.reserve(lowered.size());
  for (const char32_t cp : lowered) {
    const auto* fold = std::find_if(kFolds.begin(), kFolds.end(), [cp](const auto& f) { return f.first == cp; });
    if (fold != kFolds.end()) {
      out += fold->second;
    } else {
      out.push_back(cp);
    }
  }
  return encode(out);
}

}  // namespace mykestrix::text
