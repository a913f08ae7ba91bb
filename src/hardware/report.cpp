#include "hardware/report.h"

#include <array>

#include "json/typed.h"
#include "text/unicode.h"

namespace mykestrix::hardware {
namespace {

using json::Error;
using json::Node;
using json::Reader;

constexpr std::string_view SENSOR_VALUE_EXPECTED = "a float, integer, or the string \"NaN\"";

// Reads one array value with `element` called for each element, or fails with the
// invalid-type message when the value is not an array.
template <typename Fn>
std::expected<void, Error> read_sequence(Reader& reader, Fn&& element) {
  const auto c = reader.peek();
  if (!c || *c != '[') {
    auto node = reader.read_node();
    if (!node) return std::unexpected(node.error());
    return std::unexpected(json::invalid_type(*node, "a sequence"));
  }
  if (auto begun = reader.begin_array(); !begun) return begun;
  bool first = true;
  for (;;) {
    auto more = reader.next_element(first);
    if (!more) return std::unexpected(more.error());
    if (!*more) return {};
    if (auto done = element(); !done) return done;
  }
}

// Reads one object value member by member. `member(key)` reads the member's value; it returns
// false for a key it does not know, whose value is then skipped. Repeated known keys fail.
template <std::size_t N, typename Fn>
std::expected<json::Position, Error> read_object(Reader& reader, std::string_view expected,
                                                 const std::array<std::string_view, N>& known, Fn&& member) {
  const auto c = reader.peek();
  if (!c || *c != '{') {
    auto node = reader.read_node();
    if (!node) return std::unexpected(node.error());
    return std::unexpected(json::invalid_type(*node, expected));
  }
  if (auto begun = reader.begin_object(); !begun) return std::unexpected(begun.error());
  std::array<bool, N> seen{};
  std::string key;
  bool first = true;
  for (;;) {
    auto more = reader.next_key(key, first);
    if (!more) return std::unexpected(more.error());
    if (!*more) return reader.position();
    std::size_t slot = N;
    for (std::size_t i = 0; i < N; ++i) {
      if (known[i] == key) {
        slot = i;
        break;
      }
    }
    if (slot == N) {
      if (auto skipped = reader.skip_value(); !skipped) return std::unexpected(skipped.error());
      continue;
    }
    if (seen[slot]) return std::unexpected(json::duplicate_field(known[slot], reader.last_key_end()));
    seen[slot] = true;
    if (auto read = member(slot); !read) return std::unexpected(read.error());
  }
}

template <typename Enum>
std::expected<Enum, Error> read_kind(Reader& reader, int count, std::string_view name) {
  auto node = reader.read_node();
  if (!node) return std::unexpected(node.error());
  auto number = json::read_i32(*node);
  if (!number) return std::unexpected(number.error());
  if (*number < 0 || *number >= count) {
    return std::unexpected(json::custom("Unexpected integer value for " + std::string(name), node->end));
  }
  return static_cast<Enum>(*number);
}

std::expected<void, Error> read_sensor(Reader& reader, Sensor& sensor) {
  // Indexes in the order the missing-field check names them.
  static constexpr std::array<std::string_view, 6> KEYS = {"SensorType", "Name", "Index", "Value", "Max", "Min"};
  std::array<bool, 6> present{};
  auto closed = read_object(reader, "struct Sensor", KEYS, [&](std::size_t slot) -> std::expected<void, Error> {
    present[slot] = true;
    if (slot == 0) {
      auto kind = read_kind<SensorType>(reader, SENSOR_TYPE_COUNT, "SensorType");
      if (!kind) return std::unexpected(kind.error());
      sensor.sensor_type = *kind;
      return {};
    }
    auto node = reader.read_node();
    if (!node) return std::unexpected(node.error());
    switch (slot) {
      case 1: {
        auto name = json::read_string(*node);
        if (!name) return std::unexpected(name.error());
        sensor.name = std::move(*name);
        return {};
      }
      case 2: {
        auto index = json::read_u64(*node);
        if (!index) return std::unexpected(index.error());
        sensor.index = *index;
        return {};
      }
      default: {
        auto value = deserialize_sensor_value(*node);
        if (!value) return std::unexpected(value.error());
        (slot == 3 ? sensor.value : slot == 4 ? sensor.max : sensor.min) = *value;
        return {};
      }
    }
  });
  if (!closed) return std::unexpected(closed.error());
  for (std::size_t i = 0; i < KEYS.size(); ++i) {
    if (!present[i]) return std::unexpected(json::missing_field(KEYS[i], *closed));
  }
  return {};
}

std::expected<void, Error> read_hardware(Reader& reader, Hardware& hardware) {
  static constexpr std::array<std::string_view, 4> KEYS = {"HardwareType", "Name", "Sensors", "SubHardware"};
  std::array<bool, 4> present{};
  auto closed = read_object(reader, "struct Hardware", KEYS, [&](std::size_t slot) -> std::expected<void, Error> {
    present[slot] = true;
    switch (slot) {
      case 0: {
        auto kind = read_kind<HardwareType>(reader, HARDWARE_TYPE_COUNT, "HardwareType");
        if (!kind) return std::unexpected(kind.error());
        hardware.hardware_type = *kind;
        return {};
      }
      case 1: {
        auto node = reader.read_node();
        if (!node) return std::unexpected(node.error());
        auto name = json::read_string(*node);
        if (!name) return std::unexpected(name.error());
        hardware.name = std::move(*name);
        return {};
      }
      case 2:
        hardware.sensors.clear();
        return read_sequence(reader, [&] { return read_sensor(reader, hardware.sensors.emplace_back()); });
      default:
        hardware.sub_hardware.clear();
        return read_sequence(reader, [&] { return read_hardware(reader, hardware.sub_hardware.emplace_back()); });
    }
  });
  if (!closed) return std::unexpected(closed.error());
  for (std::size_t i = 0; i < 3; ++i) {  // SubHardware may be absent
    if (!present[i]) return std::unexpected(json::missing_field(KEYS[i], *closed));
  }
  return {};
}

}  // namespace

std::expected<float, json::Error> deserialize_sensor_value(const json::Node& node) {
  using Kind = json::Value::Kind;
  if (node.kind == Kind::Number) return json::read_f32(node, SENSOR_VALUE_EXPECTED);
  if (node.kind == Kind::String) {
    const std::string lowered = text::to_lower(node.string);
    if (lowered == "nan" || lowered == "infinity") return 0.0f;
    return std::unexpected(json::custom("expected \"NaN\" or a float, got " + node.string, node.end));
  }
  return std::unexpected(json::invalid_type(node, SENSOR_VALUE_EXPECTED));
}

std::expected<HardwareReport, json::Error> parse_hardware_report(std::string_view text) {
  Reader reader(text);
  HardwareReport report;
  auto read = read_sequence(reader, [&] { return read_hardware(reader, report.emplace_back()); });
  if (!read) return std::unexpected(read.error());
  if (auto finished = reader.finish(); !finished) return std::unexpected(finished.error());
  return report;
}

}  // namespace mykestrix::hardware
