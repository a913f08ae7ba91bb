#include "driver_api/content_headers.h"

#include <charconv>

#include "json/utf8.h"
#include "text/unicode.h"

namespace mykestrix::driver_api {
namespace {

std::string_view strip_quotes(std::string_view text) {
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return text;
}

// Unicode white space at both ends (the values are ASCII by the time they get here).
std::string_view trim(std::string_view text) { return text::trim(text); }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XY" becomes the byte XY; "%+Y" also counts, as a number of one digit; anything else is kept.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const char a = text[i + 1];
      const char b = text[i + 2];
      int value = -1;
      if (hex_value(a) >= 0 && hex_value(b) >= 0) value = hex_value(a) * 16 + hex_value(b);
      if (a == '+' && hex_value(b) >= 0) value = hex_value(b);
      if (value >= 0) {
        out.push_back(static_cast<char>(value));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::optional<std::uint64_t> read_u64(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> parse_content_disposition_filename(std::string_view header) {
  constexpr std::string_view EXTENDED = "filename*=";
  if (auto at = header.find(EXTENDED); at != std::string_view::npos) {
    std::string_view rest = header.substr(at + EXTENDED.size());
    rest = rest.substr(0, rest.find(EXTENDED));
    rest = strip_quotes(trim(rest));
    if (auto quotes = rest.find("''"); quotes != std::string_view::npos) {
      std::string_view encoded = rest.substr(quotes + 2);
      // Parameters after the name ("; size=…") are not part of it.
      encoded = trim(encoded.substr(0, encoded.find(';')));
      encoded = strip_quotes(encoded);
      std::string name = json::decode_utf8_lossy(percent_decode(encoded));
      if (!name.empty()) return name;
    }
  }
  constexpr std::string_view PLAIN = "filename=";
  auto at = header.find(PLAIN);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = header.substr(at + PLAIN.size());
  rest = rest.substr(0, rest.find(PLAIN));
  rest = rest.substr(0, rest.find(';'));
  rest = strip_quotes(trim(rest));
  if (rest.empty()) return std::nullopt;
  // The plain form's bytes as ISO-8859-1, as HTTP defined header text and as browsers read it.
  return text::latin1_to_utf8(rest);
}

std::optional<std::uint64_t> parse_content_range_total(std::string_view header) {
  const auto slash = header.rfind('/');
  std::string_view total = slash == std::string_view::npos ? header : header.substr(slash + 1);
  return read_u64(trim(total));
}

}  // namespace mykestrix::driver_api
