#include "driver_api/driver_download_probe.h"

#include <charconv>

#include "driver_api/content_headers.h"
#include "driver_api/driver_api_client.h"
#include "net/http_client.h"
#include "net/network_error.h"
#include "text/unicode.h"

namespace mykestrix::driver_api {
namespace {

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

AppResult<DriverDownloadProbe> probe_driver_download(std::string_view raw_url) {
  const std::string url(text::trim(raw_url));
  if (url.empty()) return std::unexpected(AppError::invalid_input("url", "Download URL must not be empty"));
  if (!url.starts_with("https://"))
    return std::unexpected(AppError::invalid_input("url", "Only https download URLs are supported"));
  auto settings = driver_api_client_settings();
  settings.https_only = true;
  auto client = net::HttpClient::build(std::move(settings));
  if (!client) return std::unexpected(net::map_network_error("Failed to build HTTP client", client.error()));

  auto ask = [&](const net::Request& request) -> AppResult<net::ResponseHead> {
    auto reply = client->fetch(request, {.body = net::BodyWanted::Never});
    if (reply.error) return std::unexpected(net::map_network_error("Driver download probe failed", *reply.error));
    return std::move(*reply.head);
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
