#include "wmi/events/wmi_event.h"

#include "json/fields.h"
#include "json/reader.h"
#include "json/typed.h"

namespace mykestrix::wmi {
namespace {

constexpr std::string_view kExpected = "struct WmiEvent";
constexpr std::size_t kFieldCount = 6;

template <class T>
using Read = std::expected<T, json::Error>;

Read<std::optional<std::vector<std::int32_t>>> read_data(const json::Node* node) {
  if (!node || node->is_null()) return std::nullopt;
  if (node->kind != json::Value::Kind::Array) return std::unexpected(json::invalid_type(*node, "a sequence"));
  std::vector<std::int32_t> values;
  values.reserve(node->elements.size());
  for (const auto& element : node->elements) {
    auto value = json::read_i32(element);
    if (!value) return std::unexpected(value.error());
    values.push_back(*value);
  }
  return values;
}

Read<std::optional<std::string>> read_optional_text(const json::Node* node) {
  if (!node || node->is_null()) return std::nullopt;
  auto value = json::read_string(*node);
  if (!value) return std::unexpected(value.error());
  return std::optional<std::string>(std::move(*value));
}

Read<std::optional<bool>> read_optional_flag(const json::Node* node) {
  if (!node || node->is_null()) return std::nullopt;
  auto value = json::read_bool(*node);
  if (!value) return std::unexpected(value.error());
  return std::optional<bool>(*value);
}

// The six values in field order, from an object's members or an array's elements.
Read<WmiEvent> read_fields(const json::Node& type, const json::Node* data, const json::Node* message,
                           const json::Node* details, const json::Node* caps_lock, const json::Node* num_lock) {
  WmiEvent event;
  auto t = json::read_string(type);
  if (!t) return std::unexpected(t.error());
  event.type = std::move(*t);
  auto d = read_data(data);
  if (!d) return std::unexpected(d.error());
  event.data = std::move(*d);
  auto m = read_optional_text(message);
  if (!m) return std::unexpected(m.error());
  event.message = std::move(*m);
  auto de = read_optional_text(details);
  if (!de) return std::unexpected(de.error());
  event.details = std::move(*de);
  auto c = read_optional_flag(caps_lock);
  if (!c) return std::unexpected(c.error());
  event.caps_lock = *c;
  auto n = read_optional_flag(num_lock);
  if (!n) return std::unexpected(n.error());
  event.num_lock = *n;
  return event;
}

Read<WmiEvent> read_array(const json::Node& node) {
  const auto& e = node.elements;
  if (e.size() < kFieldCount)
    return std::unexpected(json::invalid_length(e.size(), "struct WmiEvent with 6 elements", node.end));
  if (e.size() > kFieldCount)
    return std::unexpected(json::invalid_length(e.size(), "fewer elements in array", node.end));
  return read_fields(e[0], &e[1], &e[2], &e[3], &e[4], &e[5]);
}

Read<WmiEvent> read_object(const json::Node& node) {
  auto fields = json::Fields::of(node, {"type", "data", "message", "details", "caps_lock", "num_lock"}, kExpected);
  if (!fields) return std::unexpected(fields.error());
  auto type = fields->require("type");
  if (!type) return std::unexpected(type.error());
  return read_fields(**type, fields->get("data"), fields->get("message"), fields->get("details"),
                     fields->get("caps_lock"), fields->get("num_lock"));
}

nlohmann::ordered_json optional_text(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json wmi_event_json(const WmiEvent& event) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["type"] = event.type;
  out["data"] = event.data ? nlohmann::ordered_json(*event.data) : nlohmann::ordered_json(nullptr);
  out["message"] = optional_text(event.message);
  out["details"] = optional_text(event.details);
  if (event.caps_lock) out["caps_lock"] = *event.caps_lock;
  if (event.num_lock) out["num_lock"] = *event.num_lock;
  return out;
}

std::string write_wmi_event(const WmiEvent& event) { return wmi_event_json(event).dump(); }

std::expected<WmiEvent, json::Error> read_wmi_event(std::string_view text) {
  auto node = json::parse(text);
  if (!node) return std::unexpected(node.error());
  switch (node->kind) {
    case json::Value::Kind::Object:
      return read_object(*node);
    case json::Value::Kind::Array:
      return read_array(*node);
    default:
      return std::unexpected(json::invalid_type(*node, kExpected));
  }
}

WmiEvent wmi_error_event(std::string code) {
  WmiEvent event{.type = "WMI_ERROR"};
  event.message = "WMI event listener requires administrator access";
  event.details = std::move(code);
  return event;
}

WmiEvent wmi_close_event() {
  WmiEvent event{.type = "WMI_CLOSE"};
  event.message = "WMI Event Listener Stopped";
  return event;
}

WmiEvent key_status_event(bool caps_lock, bool num_lock) {
  WmiEvent event{.type = "KEY_STATUS"};
  event.caps_lock = caps_lock;
  event.num_lock = num_lock;
  return event;
}

WmiEvent key_monitor_error_event(std::string code) {
  WmiEvent event{.type = "KEY_MONITOR_ERROR"};
  event.message = "Key monitor requires administrator access";
  event.details = std::move(code);
  return event;
}

}  // namespace mykestrix::wmi
