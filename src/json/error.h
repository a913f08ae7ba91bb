#pragma once
// The one error value of the strict JSON reader: a message in the serde-style wording that
// record readers and the pipe protocol show to their callers, and the place where the reader
// stopped. Builders for the standard messages live here so every record reader words them alike.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace mykestrix::json {

// A place in the text: line counted from 1, column = bytes of that line up to and including the
// byte in question (0 before the first byte of a line). line == 0 means "no place known".
struct Position {
  std::size_t line = 0;
  std::size_t column = 0;
  bool operator==(const Position&) const = default;
};

struct Error {
  std::string message;  // without the position suffix
  Position position;    // line 0: the message carries no suffix

  // The message followed by " at line {} column {}" when the position is known.
  std::string to_string() const;
  // The structural debug form: Error("message", line: L, column: C).
  std::string debug() const;
  bool operator==(const Error&) const = default;
};

struct Node;

// What a value is, in the words of the invalid-type messages: "null", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe_unexpected(const Node& node);

// The standard messages. `found` is a describe_unexpected text.
Error invalid_type(const Node& node, std::string_view expected);
Error invalid_value(const Node& node, std::string_view expected);
Error invalid_length(std::size_t length, std::string_view expected, Position at);
Error missing_field(std::string_view field, Position at);
Error duplicate_field(std::string_view field, Position at);
// "unknown variant `{tag}`, expected one of `a`, `b`, …" ("expected nothing" for no variants,
// "expected `a`" for one, "expected `a` or `b`" for two, as serde words them).
Error unknown_variant(std::string_view tag, std::span<const std::string_view> variants, Position at);
Error custom(std::string message, Position at);

}  // namespace mykestrix::json
