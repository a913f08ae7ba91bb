#include "json/typed.h"

#include <limits>

namespace mykestrix::json {

namespace {

template <typename T>
std::expected<T, Error> read_integer(const Node& node, std::string_view expected) {
  if (node.kind != Value::Kind::Number || node.number.kind == Number::Kind::Float) {
    return std::unexpected(invalid_type(node, expected));
  }
  if (node.number.kind == Number::Kind::Unsigned) {
    if (node.number.u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
      return std::unexpected(invalid_value(node, expected));
    }
    return static_cast<T>(node.number.u);
  }
  if constexpr (std::numeric_limits<T>::is_signed) {
    if (node.number.i >= static_cast<std::int64_t>(std::numeric_limits<T>::min())) {
      return static_cast<T>(node.number.i);
    }
  }
  return std::unexpected(invalid_value(node, expected));
}

}  // namespace

std::expected<std::string, Error> read_string(const Node& node, std::string_view expected) {
  if (node.kind != Value::Kind::String) return std::unexpected(invalid_type(node, expected));
  return node.string;
}

std::expected<bool, Error> read_bool(const Node& node, std::string_view expected) {
  if (node.kind != Value::Kind::Bool) return std::unexpected(invalid_type(node, expected));
  return node.boolean;
}

std::expected<std::uint8_t, Error> read_u8(const Node& node, std::string_view expected) {
  return read_integer<std::uint8_t>(node, expected);
}
std::expected<std::uint16_t, Error> read_u16(const Node& node, std::string_view expected) {
  return read_integer<std::uint16_t>(node, expected);
}
std::expected<std::uint32_t, Error> read_u32(const Node& node, std::string_view expected) {
  return read_integer<std::uint32_t>(node, expected);
}
std::expected<std::uint64_t, Error> read_u64(const Node& node, std::string_view expected) {
  return read_integer<std::uint64_t>(node, expected);
}
std::expected<std::int32_t, Error> read_i32(const Node& node, std::string_view expected) {
  return read_integer<std::int32_t>(node, expected);
}
std::expected<std::int64_t, Error> read_i64(const Node& node, std::string_view expected) {
  return read_integer<std::int64_t>(node, expected);
}

std::expected<double, Error> read_f64(const Node& node, std::string_view expected) {
  if (node.kind != Value::Kind::Number) return std::unexpected(invalid_type(node, expected));
  return node.number.as_f64();
}

std::expected<float, Error> read_f32(const Node& node, std::string_view expected) {
  if (node.kind != Value::Kind::Number) return std::unexpected(invalid_type(node, expected));
  switch (node.number.kind) {
    case Number::Kind::Unsigned:
      return static_cast<float>(node.number.u);
    case Number::Kind::Signed:
      return static_cast<float>(node.number.i);
    case Number::Kind::Float:
      return static_cast<float>(node.number.f);
  }
  return 0.0F;
}

}  // namespace mykestrix::json
