// Case mapping and repair of invalid bytes on Windows, which ships no ICU the program may count
// on. LCMapStringEx maps case one UTF-16 unit to one; the few mappings Unicode makes
// context-dependent or longer than one character are applied around it, so the answers are the
// ones ICU gives on the other system: the dotted capital I lowers to "i" and a combining dot,
// a capital sigma that ends a word lowers to the final form, and folding writes out the sharp s,
// the ligatures and the Greek letter variants.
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

// One character lowered by the system's invariant linguistic casing (characters above the
// first plane come back as they are where the system has no mapping for them).
std::u32string system_lower(char32_t cp) {
  std::u16string in;
  if (cp >= 0x10000) {
    in.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
    in.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
  } else {
    in.push_back(static_cast<char16_t>(cp));
  }
  std::array<wchar_t, 8> out{};
  const int n = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING,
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
      out += system_lower(cp);
    }
  }
  return out;
}

}  // namespace

std::string to_lower(std::string_view utf8) { return encode(lower(decode(utf8), true)); }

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
