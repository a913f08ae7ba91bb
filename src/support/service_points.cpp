#include "support/service_points.h"

#include <algorithm>
#include <cmath>

#include "net/http_client.h"
#include "net/network_error.h"
#include "net/service_settings.h"
#include "net/url.h"
#include "text/unicode.h"

namespace mykestrix::support {
namespace {

constexpr std::string_view REQUEST_CONTEXT = "Kestrix service point request failed";
constexpr std::string_view SERVICE_NAME = "Kestrix service point API";

// A stalled server must not hold the task and its connection for good: the catalogue's limits.
net::ClientSettings client_settings() {
  net::ClientSettings settings;
  settings.connect_timeout = std::chrono::seconds(10);
  settings.total_timeout = std::chrono::seconds(20);
  return settings;
}

std::string base_url() {
  const std::string setting = net::service_setting("SERVICE_POINT_BASE_URL");
  std::string_view base = text::trim(setting);
  while (base.ends_with('/')) base.remove_suffix(1);
  return std::string(base);
}

net::Header api_key_header() {
  const std::string key = net::service_setting("SERVICE_POINT_API_KEY");
  return {"api-key", std::string(text::trim(key))};
}

// WHATWG form encoding: unreserved bytes as they are, space as "+", the rest as %XX.
std::string form_encode(std::string_view value) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
        c == '.' || c == '_') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(HEX[c >> 4]);
      out.push_back(HEX[c & 0xF]);
    }
  }
  return out;
}

// One exchange: the body of a 2xx answer, or the failure in the commands' words (a body that
// cannot be read to its end fails with `read_context`, as an unreadable reply does).
AppResult<std::string> send_request(const net::Request& request, std::string_view read_context) {
  auto client = net::HttpClient::build(client_settings());
  if (!client) return std::unexpected(net::map_network_error(REQUEST_CONTEXT, client.error()));
  auto reply = client->fetch(request);
  if (reply.error && !reply.head) return std::unexpected(net::map_network_error(REQUEST_CONTEXT, *reply.error));
  if (reply.status() < 200 || reply.status() > 299)
    return std::unexpected(net::service_unavailable_error(SERVICE_NAME, reply.status()));
  if (reply.error) return std::unexpected(net::map_network_error(read_context, *reply.error));
  return std::move(reply.body);
}

std::optional<std::string> check_query(const ServicePointQuery& query, const std::string& city) {
  if (query.lat && query.lng) {
    const bool valid = std::isfinite(*query.lat) && std::isfinite(*query.lng) && std::fabs(*query.lat) <= 90.0 &&
                       std::fabs(*query.lng) <= 180.0;
    if (!valid) return "The provided coordinates are outside the valid latitude/longitude range.";
  } else if (query.lat || query.lng) {
    return "Both latitude and longitude are required for coordinate searches.";
  } else if (city.empty()) {
    return "A city or valid coordinates are required to load service points.";
  }
  return std::nullopt;
}

}  // namespace

AppResult<std::vector<ServicePoint>> get_service_points(const ServicePointQuery& query) {
  const std::string city = collapse_whitespace(query.city.value_or(""));
  if (auto refused = check_query(query, city)) return std::unexpected(AppError::message(*refused));
  const std::string lat = query.lat ? coordinate_text(*query.lat) : "";
  const std::string lng = query.lng ? coordinate_text(*query.lng) : "";
  net::Request request{"POST",
                       base_url() + "/location/get_service_points",
                       {api_key_header(), {"Content-Type", "application/x-www-form-urlencoded"}},
                       "city=" + form_encode(city) + "&lat=" + form_encode(lat) + "&lng=" + form_encode(lng)};
  constexpr std::string_view parse_context = "Failed to parse Kestrix service point response";
  auto body = send_request(request, parse_context);
  if (!body) return std::unexpected(std::move(body.error()));
  auto reply = read_service_points_response(*body);
  if (!reply)
    return std::unexpected(
        net::map_network_error(parse_context, net::HttpFailure{net::FailureKind::Decode, reply.error().to_string()}));
  if (!reply->status)
    return std::unexpected(
        AppError::owned_message(collapse_whitespace(reply->message, "Kestrix service point request was rejected.")));
  std::vector<ServicePoint> points;
  points.reserve(reply->data.size());
  for (const auto& record : reply->data) points.push_back(to_service_point(record));
  return points;
}

AppResult<std::vector<std::string>> get_service_point_cities() {
  net::Request request{"GET", base_url() + "/location/get_cities", {api_key_header()}, {}};
  constexpr std::string_view parse_context = "Failed to parse Kestrix city list response";
  auto body = send_request(request, parse_context);
  if (!body) return std::unexpected(std::move(body.error()));
  auto reply = read_cities_response(*body);
  if (!reply)
    return std::unexpected(
        net::map_network_error(parse_context, net::HttpFailure{net::FailureKind::Decode, reply.error().to_string()}));
  if (!reply->status)
    return std::unexpected(
        AppError::owned_message(collapse_whitespace(reply->message, "Kestrix city list request was rejected.")));
  std::vector<std::string> cities;
  for (const auto& raw : reply->data)
    if (std::string city = collapse_whitespace(raw); !city.empty()) cities.push_back(std::move(city));
  std::sort(cities.begin(), cities.end());
  cities.erase(std::unique(cities.begin(), cities.end()), cities.end());
  return cities;
}

}  // namespace mykestrix::support
