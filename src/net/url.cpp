#include "net/url.h"

#include <memory>

#include <curl/curl.h>

namespace mykestrix::net {
namespace {

struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlFree>;

struct CurlFree {
  void operator()(char* text) const { curl_free(text); }
};

UrlHandle parse(std::string_view text) {
  UrlHandle url(curl_url());
  if (!url) return nullptr;
  const std::string copy(text);
  if (curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), 0) != CURLUE_OK) return nullptr;
  return url;
}

std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* raw = nullptr;
  if (curl_url_get(url, which, &raw, flags) != CURLUE_OK || !raw) return std::nullopt;
  std::unique_ptr<char, CurlFree> owned(raw);
  return std::string(raw);
}

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

std::string loggable_url(std::string_view url) {
  const auto cut = url.find_first_of("?#");
  return std::string(url.substr(0, cut));
}

std::optional<std::string> url_origin(std::string_view text) {
  auto url = parse(text);
  if (!url) return std::nullopt;
  auto scheme = part(url.get(), CURLUPART_SCHEME);
  auto host = part(url.get(), CURLUPART_HOST);
  if (!scheme || !host) return std::nullopt;
  std::string origin = lower(*scheme) + "://" + lower(*host);
  if (auto port = part(url.get(), CURLUPART_PORT)) origin += ":" + *port;
  return origin;
}

std::optional<std::string> url_scheme(std::string_view text) {
  auto url = parse(text);
  if (!url) return std::nullopt;
  auto scheme = part(url.get(), CURLUPART_SCHEME);
  if (!scheme) return std::nullopt;
  return lower(*scheme);
}

std::optional<std::string> resolve_location(std::string_view base, std::string_view location) {
  auto url = parse(base);
  if (!url) return std::nullopt;
  const std::string copy(location);
  if (curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), 0) != CURLUE_OK) return std::nullopt;
  return part(url.get(), CURLUPART_URL);
}

std::string with_query_param(std::string_view url, std::string_view name, std::string_view value) {
  const auto hash = url.find('#');
  std::string head(url.substr(0, hash));
  const std::string_view fragment = hash == std::string_view::npos ? std::string_view() : url.substr(hash);
  head += head.find('?') == std::string::npos ? '?' : '&';
  head += name;
  head += '=';
  head += encode_query_value(value);
  head += fragment;
  return head;
}

std::string encode_query_value(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(HEX[c >> 4]);
      out.push_back(HEX[c & 0xF]);
    }
  }
  return out;
}

}  // namespace mykestrix::net
