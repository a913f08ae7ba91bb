#include "privileged/protocol/key_status.h"

#include <utility>

#include "json/fields.h"
#include "json/typed.h"

namespace mykestrix::privileged {

namespace {

constexpr std::size_t kFieldCount = 3;

std::expected<KeyStatusPayload, json::Error> read_fields(const json::Node& caps, const json::Node& num,
                                                         const json::Node& stamp) {
  auto c = json::read_bool(caps);
  if (!c) return std::unexpected(c.error());
  auto n = json::read_bool(num);
  if (!n) return std::unexpected(n.error());
  auto t = json::read_string(stamp);
  if (!t) return std::unexpected(t.error());
  return KeyStatusPayload{*c, *n, std::move(*t)};
}

}  // namespace

std::expected<KeyStatusPayload, json::Error> read_key_status(const json::Node& node, ExtraValues extra) {
  if (node.kind == json::Value::Kind::Array) {
    const auto& e = node.elements;
    if (e.size() < kFieldCount)
      return std::unexpected(json::invalid_length(e.size(), "struct KeyStatusPayload with 3 elements", node.end));
    if (e.size() > kFieldCount)
      return std::unexpected(extra == ExtraValues::TrailingCharacters
                                 ? json::custom("trailing characters", node.end)
                                 : json::invalid_length(e.size(), "fewer elements in array", node.end));
    return read_fields(e[0], e[1], e[2]);
  }
  auto fields = json::Fields::of(node, {"caps_lock", "num_lock", "timestamp"}, "struct KeyStatusPayload");
  if (!fields) return std::unexpected(fields.error());
  auto caps = fields->require("caps_lock");
  if (!caps) return std::unexpected(caps.error());
  auto num = fields->require("num_lock");
  if (!num) return std::unexpected(num.error());
  auto stamp = fields->require("timestamp");
  if (!stamp) return std::unexpected(stamp.error());
  return read_fields(**caps, **num, **stamp);
}

json::Value key_status_value(KeyStatusPayload payload) {
  json::Object object;
  object.emplace("caps_lock", json::Value(payload.caps_lock));
  object.emplace("num_lock", json::Value(payload.num_lock));
  object.emplace("timestamp", json::Value(std::move(payload.timestamp)));
  return json::Value(std::move(object));
}

}  // namespace mykestrix::privileged
