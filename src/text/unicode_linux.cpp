// Case mapping and repair of invalid bytes through ICU, the library this system ships.
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "text/unicode.h"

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

}  // namespace

std::string to_lower(std::string_view utf8) { return to_utf8(from_utf8(utf8).toLower(icu::Locale::getRoot())); }

std::string to_upper(std::string_view utf8) { return to_utf8(from_utf8(utf8).toUpper(icu::Locale::getRoot())); }

std::string to_valid_utf8(std::string_view bytes) { return to_utf8(from_utf8(bytes)); }

std::string fold_case(std::string_view utf8) { return to_utf8(from_utf8(utf8).foldCase()); }

}  // namespace mykestrix::text
