#include "hardware/monitor/key_status.h"

#include "json/fields.h"
#include "json/reader.h"
#include "json/typed.h"

namespace mykestrix::hardware::monitor {

namespace {

constexpr std::string_view kStruct = "struct KeyStatusPayload";

std::expected<KeyStatusPayload, json::Error> from_node(const json::Node& node) {
  KeyStatusPayload payload;
  if (node.kind == json::Value::Kind::Array) {
    const auto& items = node.elements;
    if (items.size() < 3)
      return std::unexpected(json::invalid_length(items.size(), "struct KeyStatusPayload with 3 elements", node.end));
    if (items.size() > 3) return std::unexpected(json::custom("trailing characters", node.end));
    auto caps = json::read_bool(items[0]);
    if (!caps) return std::unexpected(caps.error());
    auto num = json::read_bool(items[1]);
    if (!num) return std::unexpected(num.error());
    auto stamp = json::read_string(items[2]);
    if (!stamp) return std::unexpected(stamp.error());
    return KeyStatusPayload{*caps, *num, std::move(*stamp)};
  }
  auto fields = json::Fields::of(node, {"caps_lock", "num_lock", "timestamp"}, kStruct);
  if (!fields) return std::unexpected(fields.error());
  auto caps = fields->require("caps_lock");
  if (!caps) return std::unexpected(caps.error());
  auto num = fields->require("num_lock");
  if (!num) return std::unexpected(num.error());
  auto stamp = fields->require("timestamp");
  if (!stamp) return std::unexpected(stamp.error());
  auto caps_value = json::read_bool(**caps);
  if (!caps_value) return std::unexpected(caps_value.error());
  auto num_value = json::read_bool(**num);
  if (!num_value) return std::unexpected(num_value.error());
  auto stamp_value = json::read_string(**stamp);
  if (!stamp_value) return std::unexpected(stamp_value.error());
  payload.caps_lock = *caps_value;
  payload.num_lock = *num_value;
  payload.timestamp = std::move(*stamp_value);
  return payload;
}

}  // namespace

std::expected<KeyStatusPayload, std::string> parse_key_status(std::string_view text) {
  auto node = json::parse(text);
  if (!node) return std::unexpected("failed to parse key status: " + node.error().to_string());
  auto payload = from_node(*node);
  if (!payload) return std::unexpected("failed to parse key status: " + payload.error().to_string());
  return std::move(*payload);
}

}  // namespace mykestrix::hardware::monitor
