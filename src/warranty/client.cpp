#include "warranty/client.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "net/http_client.h"
#include "net/http_status.h"
#include "net/service_settings.h"
#include "platform/log/log.h"
#include "text/unicode.h"

namespace mykestrix::warranty {
namespace {

constexpr std::size_t MAX_SERIAL = 64;

// A stalled server must not hold the task for good: 10 s to connect, 20 s per request, well
// inside the page's own 30 s.
net::ClientSettings client_settings() {
  net::ClientSettings settings;
  settings.connect_timeout = std::chrono::seconds(10);
  settings.total_timeout = std::chrono::seconds(20);
  return settings;
}

std::string endpoint() {
  const std::string setting = net::service_setting("WARRANTY_BASE_URL");
  std::string_view base = text::trim(setting);
  while (base.ends_with('/')) base.remove_suffix(1);
  return std::string(base) + "/master/req_cek";
}

bool is_serial_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

std::string_view to_text(WarrantyError error) {
  switch (error) {
    case WarrantyError::InvalidSerial:
      return "Invalid serial";
    case WarrantyError::ServiceUnavailable:
      return "Warranty service is currently unavailable. Please try again later.";
    case WarrantyError::InvalidResponse:
      return "Warranty service returned an invalid response. Please try again later.";
  }
  return "Invalid serial";
}

bool is_valid_serial(std::string_view serial) {
  if (serial.empty() || serial.size() > MAX_SERIAL) return false;
  for (char c : serial)
    if (!is_serial_byte(c)) return false;
  return true;
}

std::expected<std::string, WarrantyError> lookup_warranty(std::string_view serial) {
  if (!is_valid_serial(serial)) return std::unexpected(WarrantyError::InvalidSerial);
  auto client = net::HttpClient::build(client_settings());
  if (!client) {
    log::warn(LOG_TARGET, fmt::format("Warranty request failed: {}", client.error().detail));
    return std::unexpected(WarrantyError::ServiceUnavailable);
  }
  const net::Request request{
      "POST", endpoint(), {{"Content-Type", "application/x-www-form-urlencoded"}}, "serial=" + std::string(serial)};
  bool head_seen = false;
  long status = 0;
  std::string body;
  auto outcome = client->send(
      request,
      [&](const net::ResponseHead& head) {
        head_seen = true;
        status = head.status;
        return net::BodyAction::Continue;
      },
      [&](std::span<const char> chunk) {
        body.append(chunk.data(), chunk.size());
        return net::BodyAction::Continue;
      });
  if (!outcome) {
    // A time-out reading the body is still a service that did not answer in time.
    const bool unreadable = head_seen && outcome.error().kind != net::FailureKind::Timeout;
    if (unreadable)
      log::warn(LOG_TARGET, fmt::format("Warranty response parse failed: {}", outcome.error().detail));
    else
      log::warn(LOG_TARGET, fmt::format("Warranty request failed: {}", outcome.error().detail));
    return std::unexpected(unreadable ? WarrantyError::InvalidResponse : WarrantyError::ServiceUnavailable);
  }
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& e) {
    log::warn(LOG_TARGET, fmt::format("Warranty response parse failed: {}", e.what()));
    return std::unexpected(WarrantyError::InvalidResponse);
  }
  if (status < 200 || status > 299) {
    log::warn(LOG_TARGET, fmt::format("Warranty lookup returned HTTP {}", net::status_text(status)));
    return std::unexpected(WarrantyError::ServiceUnavailable);
  }
  try {
    return value.dump();
  } catch (const nlohmann::json::exception& e) {
    log::warn(LOG_TARGET, fmt::format("Warranty response encode failed: {}", e.what()));
    return std::unexpected(WarrantyError::InvalidResponse);
  }
}

}  // namespace mykestrix::warranty
