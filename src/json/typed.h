#pragma once
// Typed readings of one Node with the standard messages: "invalid type: {found}, expected {what}"
// for a value of another JSON type, "invalid value: integer `{n}`, expected {what}" for an integer
// outside the range. Every expectation text can be replaced by the caller's own.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "json/error.h"
#include "json/reader.h"

namespace mykestrix::json {

std::expected<std::string, Error> read_string(const Node& node, std::string_view expected = "a string");
std::expected<bool, Error> read_bool(const Node& node, std::string_view expected = "a boolean");

// Integers: only JSON integers; floats fail with the invalid-type message.
std::expected<std::uint8_t, Error> read_u8(const Node& node, std::string_view expected = "u8");
std::expected<std::uint16_t, Error> read_u16(const Node& node, std::string_view expected = "u16");
std::expected<std::uint32_t, Error> read_u32(const Node& node, std::string_view expected = "u32");
std::expected<std::uint64_t, Error> read_u64(const Node& node, std::string_view expected = "u64");
std::expected<std::int32_t, Error> read_i32(const Node& node, std::string_view expected = "i32");
std::expected<std::int64_t, Error> read_i64(const Node& node, std::string_view expected = "i64");

// Floats: any JSON number; an integer converts to the nearest value, a float read as a double is
// narrowed to the nearest f32 (beyond its range: an infinity).
std::expected<float, Error> read_f32(const Node& node, std::string_view expected = "f32");
std::expected<double, Error> read_f64(const Node& node, std::string_view expected = "f64");

}  // namespace mykestrix::json
