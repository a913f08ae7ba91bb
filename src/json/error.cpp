#include "json/error.h"

#include <fmt/format.h>

#include "json/debug.h"
#include "json/reader.h"
#include "json/writer.h"

namespace mykestrix::json {

std::string Error::to_string() const {
  if (position.line == 0) return message;
  return fmt::format("{} at line {} column {}", message, position.line, position.column);
}

std::string Error::debug() const {
  return fmt::format("Error({}, line: {}, column: {})", debug_string(message), position.line, position.column);
}

namespace {

// A float as serde shows it in messages: the shortest digits in plain decimal notation (never an
// exponent), with ".0" added to a whole value.
std::string plain_float(double v) {
  std::string out;
  write_f64(out, v);  // shortest digits, possibly with an exponent
  const auto e = out.find('e');
  if (e == std::string::npos) return out;
  const bool negative = out.front() == '-';
  std::string mantissa = out.substr(negative ? 1 : 0, e - (negative ? 1 : 0));
  const int exponent = std::stoi(out.substr(e + 1));
  std::string digits;
  int point = 1;  // digits before the decimal point in the mantissa
  for (char c : mantissa) {
    if (c == '.') continue;
    digits.push_back(c);
  }
  point += exponent;
  std::string result = negative ? "-" : "";
  if (point <= 0) {
    result += "0.";
    result.append(static_cast<std::size_t>(-point), '0');
    result += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    result += digits;
    result.append(static_cast<std::size_t>(point) - digits.size(), '0');
    result += ".0";
  } else {
    result += digits.substr(0, static_cast<std::size_t>(point));
    result += '.';
    result += digits.substr(static_cast<std::size_t>(point));
  }
  return result;
}

}  // namespace

std::string describe_unexpected(const Node& node) {
  switch (node.kind) {
    case Value::Kind::Null:
      return "null";
    case Value::Kind::Bool:
      return node.boolean ? "boolean `true`" : "boolean `false`";
    case Value::Kind::Number:
      switch (node.number.kind) {
        case Number::Kind::Unsigned:
          return fmt::format("integer `{}`", node.number.u);
        case Number::Kind::Signed:
          return fmt::format("integer `{}`", node.number.i);
        case Number::Kind::Float:
          return fmt::format("floating point `{}`", plain_float(node.number.f));
      }
      break;
    case Value::Kind::String:
      return "string " + debug_string(node.string);
    case Value::Kind::Array:
      return "sequence";
    case Value::Kind::Object:
      return "map";
  }
  return "value";
}

Error invalid_type(const Node& node, std::string_view expected) {
  return {fmt::format("invalid type: {}, expected {}", describe_unexpected(node), expected), node.end};
}

Error invalid_value(const Node& node, std::string_view expected) {
  return {fmt::format("invalid value: {}, expected {}", describe_unexpected(node), expected), node.end};
}

Error invalid_length(std::size_t length, std::string_view expected, Position at) {
  return {fmt::format("invalid length {}, expected {}", length, expected), at};
}

Error missing_field(std::string_view field, Position at) { return {fmt::format("missing field `{}`", field), at}; }

Error duplicate_field(std::string_view field, Position at) { return {fmt::format("duplicate field `{}`", field), at}; }

Error unknown_variant(std::string_view tag, std::span<const std::string_view> variants, Position at) {
  std::string expected;
  if (variants.empty()) {
    expected = "there are no variants";
  } else if (variants.size() == 1) {
    expected = fmt::format("`{}`", variants[0]);
  } else if (variants.size() == 2) {
    expected = fmt::format("`{}` or `{}`", variants[0], variants[1]);
  } else {
    expected = "one of ";
    for (std::size_t i = 0; i < variants.size(); ++i) {
      if (i != 0) expected += ", ";
      expected += fmt::format("`{}`", variants[i]);
    }
  }
  return {fmt::format("unknown variant `{}`, expected {}", tag, expected), at};
}

Error custom(std::string message, Position at) { return {std::move(message), at}; }

}  // namespace mykestrix::json
