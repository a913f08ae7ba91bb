#include "driver_api/driver_api_client.h"

#include <fmt/format.h>

#include "driver_api/driver_api_config.h"
#include "json/utf8.h"
#include "net/http_status.h"
#include "net/network_error.h"
#include "platform/log/log.h"
#include "text/unicode.h"

namespace mykestrix::driver_api {
namespace {

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The charset named by a Content-Type value, lower case; empty when none is named.
std::string charset_of(const std::string* content_type) {
  if (!content_type) return {};
  const std::string lowered = lower_ascii(*content_type);
  const auto at = lowered.find("charset=");
  if (at == std::string::npos) return {};
  std::string name = lowered.substr(at + 8);
  name = name.substr(0, name.find(';'));
  while (!name.empty() && (name.back() == ' ' || name.back() == '"')) name.pop_back();
  while (!name.empty() && (name.front() == ' ' || name.front() == '"')) name.erase(0, 1);
  return name;
}

// The body as text: Latin-1 replies widened to UTF-8, anything else read as UTF-8 with
// malformed sequences replaced.
std::string body_text(const std::string& body, const std::string* content_type) {
  const std::string charset = charset_of(content_type);
  if (charset == "iso-8859-1" || charset == "latin1" || charset == "latin-1") {
    return text::latin1_to_utf8(body);
  }
  return json::decode_utf8_lossy(body);
}

}  // namespace

net::ClientSettings driver_api_client_settings() {
  net::ClientSettings settings;
  settings.connect_timeout = std::chrono::seconds(10);
  settings.total_timeout = std::chrono::seconds(20);
  return settings;
}

AppError driver_api_status_error(std::string_view label, long status, std::size_t body_length) {
  log::warn(LOG_TARGET,
            fmt::format("Driver API {} returned HTTP {}; body_len={}", label, net::status_text(status), body_length));
  std::string_view reason = "Driver API request failed";
  if (status == 401 || status == 403) reason = "Invalid API key";
  if (status == 429) reason = "Rate limit exceeded";
  return AppError::owned_message(fmt::format("{} (HTTP {})", reason, net::status_text(status)));
}

AppResult<nlohmann::json> driver_api_get(std::string_view path) {
  auto config = load_driver_api_config();
  if (!config) return std::unexpected(std::move(config.error()));
  auto client = net::HttpClient::build(driver_api_client_settings());
  if (!client) return std::unexpected(net::map_network_error("Failed to build HTTP client", client.error()));
  net::Request request{"GET",
                       config->base_url + std::string(path),
                       {{"X-API-KEY", config->api_key}, {"Accept", "application/json"}, {"Connection", "close"}}};
  auto reply = client->fetch(request);
  if (reply.error) {
    return std::unexpected(net::map_network_error(
        reply.head ? "Failed to read response body" : "Driver API request failed", *reply.error));
  }
  const long status = reply.status();
  const std::string text = body_text(reply.body, reply.head->header("Content-Type"));
  log::debug(LOG_TARGET,
             fmt::format("[driver_api] {} status={} body_len={}", path, net::status_text(status), text.size()));
  if (status < 200 || status > 299) return std::unexpected(driver_api_status_error(path, status, text.size()));
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    log::warn(LOG_TARGET,
              fmt::format("Driver API {} returned invalid JSON: {}; body_len={}", path, e.what(), text.size()));
    return std::unexpected(AppError::owned_message("Driver API returned an invalid response. Please try again later."));
  }
  return value;
}

}  // namespace mykestrix::driver_api
