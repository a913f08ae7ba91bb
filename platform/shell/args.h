#pragma once
// Reading a command's JSON arguments, with the shell's input error texts:
//   "invalid args `{key}` for command `{command}`: {reader message}"
// where the reader message for a missing required key is
//   "command {command} missing required key {key}"
// and otherwise the JSON reader's message ("invalid type: null, expected a string").
//
// ArgReader<T> turns one JSON value into T. It is given for bool, the integer types,
// double, std::string, nlohmann::json (any value), std::vector<U> and std::optional<U>
// (missing or null is nullopt). A command module specializes it for its own records.
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace mykestrix::shell {

// "null", "boolean `true`", "string \"x\"", "integer `5`", "floating point `1.5`", "map",
// "sequence": how a reader message names the value it found.
std::string describe_json_value(const nlohmann::json& value);
// "invalid type: {found}, expected {expected}"
std::string invalid_type(const nlohmann::json& found, std::string_view expected);

template <class T, class = void>
struct ArgReader;

template <>
struct ArgReader<bool> {
  static std::expected<bool, std::string> read(const nlohmann::json& v) {
    if (!v.is_boolean()) return std::unexpected(invalid_type(v, "a boolean"));
    return v.get<bool>();
  }
};

template <>
struct ArgReader<std::string> {
  static std::expected<std::string, std::string> read(const nlohmann::json& v) {
    if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
    return v.get<std::string>();
  }
};

template <>
struct ArgReader<double> {
  static std::expected<double, std::string> read(const nlohmann::json& v) {
    if (!v.is_number()) return std::unexpected(invalid_type(v, "f64"));
    return v.get<double>();
  }
};

template <>
struct ArgReader<nlohmann::json> {
  static std::expected<nlohmann::json, std::string> read(const nlohmann::json& v) { return v; }
};

// "u8", "i32", ... as the reader names integer types.
template <class T>
constexpr std::string_view integer_name() {
  constexpr bool s = std::is_signed_v<T>;
  switch (sizeof(T)) {
    case 1:
      return s ? "i8" : "u8";
    case 2:
      return s ? "i16" : "u16";
    case 4:
      return s ? "i32" : "u32";
    default:
      return s ? "i64" : "u64";
  }
}

std::string invalid_integer_value(const nlohmann::json& found, std::string_view expected);

template <class T>
struct ArgReader<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static std::expected<T, std::string> read(const nlohmann::json& v) {
    constexpr std::string_view name = integer_name<T>();
    if (v.is_number_unsigned()) {
      auto u = v.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        return std::unexpected(invalid_integer_value(v, name));
      return static_cast<T>(u);
    }
    if (v.is_number_integer()) {
      auto i = v.get<std::int64_t>();
      if constexpr (std::is_unsigned_v<T>) {
        if (i < 0) return std::unexpected(invalid_integer_value(v, name));
        if (static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
          return std::unexpected(invalid_integer_value(v, name));
      } else {
        if (i < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            i > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
          return std::unexpected(invalid_integer_value(v, name));
      }
      return static_cast<T>(i);
    }
    return std::unexpected(invalid_type(v, name));
  }
};

template <class U>
struct ArgReader<std::optional<U>> {
  static std::expected<std::optional<U>, std::string> read(const nlohmann::json& v) {
    if (v.is_null()) return std::optional<U>{};
    auto inner = ArgReader<U>::read(v);
    if (!inner) return std::unexpected(inner.error());
    return std::optional<U>{std::move(*inner)};
  }
};

template <class U>
struct ArgReader<std::vector<U>> {
  static std::expected<std::vector<U>, std::string> read(const nlohmann::json& v) {
    if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
    std::vector<U> out;
    out.reserve(v.size());
    for (const auto& e : v) {
      auto inner = ArgReader<U>::read(e);
      if (!inner) return std::unexpected(inner.error());
      out.push_back(std::move(*inner));
    }
    return out;
  }
};

template <class T>
struct IsOptional : std::false_type {};
template <class U>
struct IsOptional<std::optional<U>> : std::true_type {};

// The full input error text for `key` of `command`.
std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view message);
std::string missing_key_text(std::string_view command, std::string_view key);

// Reads `key` from the arguments object of `command`. Optional types accept a missing key.
template <class T>
std::expected<T, std::string> read_arg(const nlohmann::json& args, std::string_view command, std::string_view key) {
  auto it = args.is_object() ? args.find(key) : args.end();
  if (!args.is_object() || it == args.end()) {
    if constexpr (IsOptional<T>::value) {
      return T{};
    } else {
      return std::unexpected(invalid_args_text(command, key, missing_key_text(command, key)));
    }
  }
  auto value = ArgReader<T>::read(*it);
  if (!value) return std::unexpected(invalid_args_text(command, key, value.error()));
  return std::move(*value);
}

}  // namespace mykestrix::shell
