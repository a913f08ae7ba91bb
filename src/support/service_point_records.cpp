#include "support/service_point_records.h"

#include <charconv>
#include <cmath>
#include <array>

#include <fmt/format.h>

#include "crypto/sha256.h"
#include "json/reader.h"
#include "json/typed.h"
#include "text/unicode.h"

namespace mykestrix::support {
namespace {

// The member nodes of a record given as an object (by key) or as an array (by position).
// Absent members are null pointers.
template <std::size_t N>
std::expected<std::array<const json::Node*, N>, json::Error> members_of(const json::Node& node,
                                                                        const std::array<std::string_view, N>& keys,
                                                                        std::string_view expected) {
  std::array<const json::Node*, N> out{};
  if (node.kind == json::Value::Kind::Array) {
    if (node.elements.size() > N)
      return std::unexpected(json::invalid_length(node.elements.size(), fmt::format("{} elements", N), node.end));
    for (std::size_t i = 0; i < node.elements.size(); ++i) out[i] = &node.elements[i];
    return out;
  }
  // Unknown keys are ignored; a known key given twice makes the record unreadable.
  if (node.kind != json::Value::Kind::Object) return std::unexpected(json::invalid_type(node, expected));
  for (std::size_t i = 0; i < N; ++i) {
    for (const auto& m : node.members) {
      if (m.key != keys[i]) continue;
      if (out[i]) return std::unexpected(json::Error{fmt::format("duplicate field `{}`", keys[i]), m.key_end});
      out[i] = &m.value;
    }
  }
  return out;
}

std::expected<std::string, json::Error> text_or_empty(const json::Node* node) {
  if (!node) return std::string{};
  return json::read_string(*node);
}

std::expected<ApiServicePointRecord, json::Error> read_record(const json::Node& node) {
  static constexpr std::array<std::string_view, 8> keys{"loccategory", "locname",      "loccity", "locaddress",
                                                        "locphone",    "locoperhours", "loclat",  "loclng"};
  auto members = members_of(node, keys, "struct ApiServicePointRecord");
  if (!members) return std::unexpected(members.error());
  std::array<std::string, 8> texts;
  for (std::size_t i = 0; i < 8; ++i) {
    auto t = text_or_empty((*members)[i]);
    if (!t) return std::unexpected(t.error());
    texts[i] = std::move(*t);
  }
  return ApiServicePointRecord{texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], texts[6], texts[7]};
}

// The three members every reply has; `status` is required.
struct Envelope {
  bool status = false;
  std::string message;
  const json::Node* data = nullptr;
};

std::expected<Envelope, json::Error> read_envelope(const json::Node& node, std::string_view expected) {
  static constexpr std::array<std::string_view, 3> keys{"status", "message", "data"};
  auto members = members_of(node, keys, expected);
  if (!members) return std::unexpected(members.error());
  const auto [status, message, data] = *members;
  if (!status) return std::unexpected(json::Error{"missing field `status`", node.end});
  Envelope out;
  auto b = json::read_bool(*status);
  if (!b) return std::unexpected(b.error());
  out.status = *b;
  auto m = text_or_empty(message);
  if (!m) return std::unexpected(m.error());
  out.message = std::move(*m);
  if (data && data->kind != json::Value::Kind::Array) return std::unexpected(json::invalid_type(*data, "a sequence"));
  out.data = data;
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Sign, digits with an optional "." and an optional exponent; nothing else (no "inf", "nan",
// comma or unit).
bool is_decimal_number(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == s.size();
}

std::string operating_hours(std::string_view raw) {
  std::string out;
  std::size_t start = 0;
  while (start <= raw.size()) {
    auto end = raw.find('\n', start);
    if (end == std::string_view::npos) end = raw.size();
    std::string_view line = raw.substr(start, end - start);
    if (end < raw.size() && line.ends_with('\r')) line.remove_suffix(1);
    line = text::trim(line);
    if (!line.empty()) {
      if (!out.empty()) out.push_back('\n');
      out.append(line);
    }
    start = end + 1;
  }
  return out.empty() ? std::string("-") : out;
}

std::expected<json::Node, json::Error> parse_body(std::string_view body) { return json::parse(body); }

}  // namespace

std::string collapse_whitespace(std::string_view text, std::string_view fallback) {
  std::string out;
  std::string_view rest = text::trim_start(text);
  while (!rest.empty()) {
    const std::string_view word = text::first_word(rest);
    if (word.empty()) break;
    if (!out.empty()) out.push_back(' ');
    out.append(word);
    rest = text::trim_start(rest.substr(word.size()));
  }
  return out.empty() ? std::string(fallback) : out;
}

std::string coordinate_text(double value) {
  char buffer[400];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, r.ptr);
}

std::optional<double> parse_coordinate(std::string_view raw, double bound) {
  std::string_view s = text::trim(raw);
  if (!is_decimal_number(s)) return std::nullopt;
  if (s.front() == '+') s.remove_prefix(1);
  double value = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
  if (r.ec != std::errc{} || r.ptr != s.data() + s.size()) return std::nullopt;
  if (!std::isfinite(value) || std::fabs(value) > bound) return std::nullopt;
  return value;
}

std::expected<ServicePointsResponse, json::Error> read_service_points_response(std::string_view body) {
  auto node = parse_body(body);
  if (!node) return std::unexpected(node.error());
  auto envelope = read_envelope(*node, "struct ServicePointsResponse");
  if (!envelope) return std::unexpected(envelope.error());
  ServicePointsResponse out{envelope->status, std::move(envelope->message), {}};
  if (envelope->data)
    for (const auto& element : envelope->data->elements) {
      auto record = read_record(element);
      if (!record) return std::unexpected(record.error());
      out.data.push_back(std::move(*record));
    }
  return out;
}

std::expected<CitiesResponse, json::Error> read_cities_response(std::string_view body) {
  auto node = parse_body(body);
  if (!node) return std::unexpected(node.error());
  auto envelope = read_envelope(*node, "struct CitiesResponse");
  if (!envelope) return std::unexpected(envelope.error());
  CitiesResponse out{envelope->status, std::move(envelope->message), {}};
  if (envelope->data)
    for (const auto& element : envelope->data->elements) {
      auto city = json::read_string(element);
      if (!city) return std::unexpected(city.error());
      out.data.push_back(std::move(*city));
    }
  return out;
}

ServicePoint to_service_point(const ApiServicePointRecord& record) {
  ServicePoint p;
  p.name = collapse_whitespace(record.locname, "Unnamed Service Point");
  p.category = collapse_whitespace(record.loccategory, "Unknown");
  p.city = collapse_whitespace(record.loccity, "Unknown");
  p.address = collapse_whitespace(record.locaddress);
  p.phone = collapse_whitespace(record.locphone, "-");
  p.operating_hours = operating_hours(record.locoperhours);
  p.latitude = parse_coordinate(record.loclat, 90.0);
  p.longitude = parse_coordinate(record.loclng, 180.0);
  p.has_valid_coordinates = p.latitude.has_value() && p.longitude.has_value();
  const std::string digest = crypto::sha256_hex(p.name + "|" + p.city + "|" + p.address + "|" + p.phone);
  p.id = "service-point-" + digest.substr(0, 16);
  return p;
}

nlohmann::ordered_json to_json(const ServicePoint& p) {
  auto optional = [](const std::optional<double>& v) { return v ? nlohmann::ordered_json(*v) : nullptr; };
  return nlohmann::ordered_json{{"id", p.id},
                                {"name", p.name},
                                {"category", p.category},
                                {"city", p.city},
                                {"address", p.address},
                                {"phone", p.phone},
                                {"operatingHours", p.operating_hours},
                                {"latitude", optional(p.latitude)},
                                {"longitude", optional(p.longitude)},
                                {"hasValidCoordinates", p.has_valid_coordinates}};
}

}  // namespace mykestrix::support

namespace mykestrix::shell {

std::expected<support::ServicePointQuery, std::string> ArgReader<support::ServicePointQuery>::read(
    const nlohmann::json& v) {
  const nlohmann::json* fields[3] = {nullptr, nullptr, nullptr};
  static constexpr const char* keys[3] = {"city", "lat", "lng"};
  if (v.is_array()) {
    if (v.size() != 3) return std::unexpected(fmt::format("invalid length {}, expected 3 elements", v.size()));
    for (std::size_t i = 0; i < 3; ++i) fields[i] = &v[i];
  } else if (v.is_object()) {
    for (std::size_t i = 0; i < 3; ++i)
      if (auto it = v.find(keys[i]); it != v.end()) fields[i] = &*it;
  } else {
    return std::unexpected(invalid_type(v, "struct ServicePointQuery"));
  }
  static const nlohmann::json null_value;
  auto city = ArgReader<std::optional<std::string>>::read(fields[0] ? *fields[0] : null_value);
  if (!city) return std::unexpected(city.error());
  auto lat = ArgReader<std::optional<double>>::read(fields[1] ? *fields[1] : null_value);
  if (!lat) return std::unexpected(lat.error());
  auto lng = ArgReader<std::optional<double>>::read(fields[2] ? *fields[2] : null_value);
  if (!lng) return std::unexpected(lng.error());
  return support::ServicePointQuery{std::move(*city), *lat, *lng};
}

}  // namespace mykestrix::shell
