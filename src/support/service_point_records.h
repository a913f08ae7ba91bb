#pragma once
// The service-point records: the page's query, the server's replies and the uniform record
// answered to the page, with their readers, the mapping between them and the text clean-up
// they share.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/error.h"
#include "platform/shell/args.h"

namespace mykestrix::support {

struct ServicePointQuery {
  std::optional<std::string> city;
  std::optional<double> lat;
  std::optional<double> lng;
};

// The server's record: eight texts, each empty when the key is missing.
struct ApiServicePointRecord {
  std::string loccategory, locname, loccity, locaddress, locphone, locoperhours, loclat, loclng;
};

struct ServicePointsResponse {
  bool status = false;
  std::string message;
  std::vector<ApiServicePointRecord> data;
};

struct CitiesResponse {
  bool status = false;
  std::string message;
  std::vector<std::string> data;
};

struct ServicePoint {
  std::string id;
  std::string name;
  std::string category;
  std::string city;
  std::string address;
  std::string phone;
  std::string operating_hours;
  std::optional<double> latitude;
  std::optional<double> longitude;
  bool has_valid_coordinates = false;
};

// The words of `text` (split at Unicode White_Space) joined by one blank; `fallback` when
// there are none.
std::string collapse_whitespace(std::string_view text, std::string_view fallback = {});

// The shortest decimal text that reads back as `value`, never with an exponent (107 for 107.0).
std::string coordinate_text(double value);

// A record's coordinate text as a number within ±`bound`, or nullopt.
std::optional<double> parse_coordinate(std::string_view text, double bound);

// The whole body as a reply: one JSON value followed only by JSON white space.
std::expected<ServicePointsResponse, json::Error> read_service_points_response(std::string_view body);
std::expected<CitiesResponse, json::Error> read_cities_response(std::string_view body);

ServicePoint to_service_point(const ApiServicePointRecord& record);
nlohmann::ordered_json to_json(const ServicePoint& point);

}  // namespace mykestrix::support

namespace mykestrix::shell {
template <>
struct ArgReader<support::ServicePointQuery> {
  static std::expected<support::ServicePointQuery, std::string> read(const nlohmann::json& v);
};
}  // namespace mykestrix::shell
