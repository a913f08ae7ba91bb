#include "commands/driver_api/driver_download_probe.h"

#include <charconv>

#include "commands/driver_api/driver_api_client.h"
#include "json/utf8.h"
#include "net/http_client.h"
#include "net/network_error.h"
#include "text/unicode.h"

namespace mykestrix::driver_api {
namespace {

std::string_view strip_quotes(std::string_view text) {
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return text;
}

// Trims Unicode white space; bytes that are not UTF-8 are kept (the header is ASCII here).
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

bool usable_header_value(std::string_view value) {
  for (unsigned char c : value)
    if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) return false;
  return true;
}

std::optional<std::string> header_value(const net::ResponseHead& head, std::string_view name) {
  const std::string* value = head.header(name);
  if (!value || !usable_header_value(*value)) return std::nullopt;
  return *value;
}

bool ends_with_zip(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return tail == ".zip";
}

}  // namespace

nlohmann::ordered_json to_json(const DriverDownloadProbe& probe) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["fileName"] = probe.file_name ? nlohmann::ordered_json(*probe.file_name) : nlohmann::ordered_json(nullptr);
  out["fileSizeBytes"] =
      probe.file_size_bytes ? nlohmann::ordered_json(*probe.file_size_bytes) : nlohmann::ordered_json(nullptr);
  out["contentType"] =
      probe.content_type ? nlohmann::ordered_json(*probe.content_type) : nlohmann::ordered_json(nullptr);
  out["isZip"] = probe.is_zip;
  return out;
}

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
  return std::string(rest);
}

std::optional<std::uint64_t> parse_content_range_total(std::string_view header) {
  const auto slash = header.rfind('/');
  std::string_view total = slash == std::string_view::npos ? header : header.substr(slash + 1);
  return read_u64(trim(total));
}

AppResult<DriverDownloadProbe> probe_driver_download(std::string_view raw_url) {
  const std::string url(trim(raw_url));
  if (url.empty()) return std::unexpected(AppError::invalid_input("url", "Download URL must not be empty"));
  if (!url.starts_with("https://"))
    return std::unexpected(AppError::invalid_input("url", "Only https download URLs are supported"));
  auto settings = driver_api_client_settings();
  settings.https_only = true;
  auto client = net::HttpClient::build(std::move(settings));
  if (!client) return std::unexpected(net::map_network_error("Failed to build HTTP client", client.error()));

  auto ask = [&](net::Request request) -> AppResult<net::ResponseHead> {
    net::ResponseHead head;
    auto outcome = client->send(
        request,
        [&](const net::ResponseHead& h) {
          head = h;
          return net::BodyAction::Stop;  // the body is never read
        },
        [](std::span<const char>) { return net::BodyAction::Stop; });
    if (!outcome) return std::unexpected(net::map_network_error("Driver download probe failed", outcome.error()));
    return head;
  };
  auto head = ask({"HEAD", url, {{"Connection", "close"}}});
  if (!head) return std::unexpected(std::move(head.error()));
  if (head->status == 405 || head->status == 501) {
    head = ask({"GET", url, {{"Range", "bytes=0-0"}, {"Connection", "close"}}});
    if (!head) return std::unexpected(std::move(head.error()));
  }
  if (head->status < 200 || head->status > 299)
    return std::unexpected(driver_api_status_error("driver download", head->status, 0));

  DriverDownloadProbe probe;
  probe.content_type = header_value(*head, "Content-Type");
  if (auto disposition = header_value(*head, "Content-Disposition"))
    probe.file_name = parse_content_disposition_filename(*disposition);
  if (head->status == 206) {
    if (auto range = header_value(*head, "Content-Range")) probe.file_size_bytes = parse_content_range_total(*range);
  } else if (auto length = header_value(*head, "Content-Length")) {
    std::string_view text(*length);
    if (text.starts_with('+')) text.remove_prefix(1);
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (!text.empty() && ec == std::errc() && end == text.data() + text.size()) probe.file_size_bytes = value;
  }
  probe.is_zip = probe.file_name && ends_with_zip(*probe.file_name);
  return probe;
}

}  // namespace mykestrix::driver_api
