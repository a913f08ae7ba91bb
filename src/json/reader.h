#pragma once
// The strict JSON reader. Two ways in:
//  - parse(): the whole text as one document of Nodes that remember where they stood, object
//    members in document order with repeated keys kept, for record readers that check their
//    fields with the helpers of fields.h and typed.h;
//  - Reader: a pull reader over the same grammar for readers that must decide member by member
//    (stop at the first duplicate, skip a value without nesting limit, read a nested value as a
//    document).
// Nothing is converted between strings, numbers and booleans. Syntax errors read like serde_json's
// ("EOF while parsing a value", "expected `,` or `}`", "trailing comma", "trailing characters" …).
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/error.h"
#include "platform/json_limit/json_limit.h"
#include "json/value.h"

namespace mykestrix::json {

enum class Utf8Mode : std::uint8_t {
  Strict,  // an invalid UTF-8 sequence inside a string fails with "invalid unicode code point"
  Lossy,   // each invalid sequence inside a string becomes U+FFFD
};

// Arrays and objects may nest this many levels, the outermost counted; one more fails with
// RECURSION_LIMIT_TEXT. Other readers of outside JSON (the shell's) refuse at the same depth.
inline constexpr std::size_t MAX_NESTING_DEPTH = json_limit::MAX_NESTING_DEPTH;
inline constexpr std::string_view RECURSION_LIMIT_TEXT = json_limit::RECURSION_LIMIT_TEXT;

struct ReadOptions {
  std::size_t max_depth = MAX_NESTING_DEPTH;
  Utf8Mode utf8 = Utf8Mode::Strict;
};

struct Member;

// One value of a document. `begin` is the place of its first byte, `end` of its last byte.
struct Node {
  Value::Kind kind = Value::Kind::Null;
  Position begin;
  Position end;
  bool boolean = false;
  Number number;
  std::string string;           // String: escapes resolved
  std::vector<Node> elements;   // Array
  std::vector<Member> members;  // Object: document order, repeated keys kept

  bool is_null() const { return kind == Value::Kind::Null; }
};

struct Member {
  std::string key;
  Position key_end;  // place of the key's closing quotation mark
  Node value;
};

// The whole text as one value followed by nothing but JSON white space.
std::expected<Node, Error> parse(std::string_view text, ReadOptions options = {});
// The same into a Value (objects sorted by key; of a repeated key the last one is kept).
std::expected<Value, Error> parse_value(std::string_view text, ReadOptions options = {});
Value to_value(const Node& node);

class Reader {
 public:
  // The reader keeps a view of the text: the text must outlive it.
  explicit Reader(std::string_view text, ReadOptions options = {});
  explicit Reader(const char* text, ReadOptions options = {}) : Reader(std::string_view(text), options) {}
  Reader(std::string&&, ReadOptions = {}) = delete;

  // Skips JSON white space (space, tab, line feed, carriage return) and returns the next byte
  // without taking it; nullopt at the end of the text.
  std::optional<char> peek();
  // Takes the byte that peek() returned.
  void bump();
  // The place of the last byte taken.
  Position position() const;
  // An error at the last byte taken, or at the byte after it.
  Error error(std::string message) const;
  Error error_at_next(std::string message) const;

  // One value as a document, within the nesting limit that is left.
  std::expected<Node, Error> read_node();
  // One value, checked but not kept, with no nesting limit.
  std::expected<void, Error> skip_value();
  // A string value. Callers check peek() == '"' first and word their own invalid-type message;
  // anything else fails with "expected a string".
  std::expected<std::string, Error> read_string();

  // Structure, for readers that walk an object or array themselves. begin_* takes the opening
  // byte (which peek() must have shown) and counts one level of nesting; the matching next_*
  // returns false at the closing byte, which it takes, and gives the level back.
  std::expected<void, Error> begin_object();
  // Reads the separator and the next key with its colon. Pass first = true for the first call.
  std::expected<bool, Error> next_key(std::string& key, bool& first);
  Position last_key_end() const { return last_key_end_; }
  std::expected<void, Error> begin_array();
  std::expected<bool, Error> next_element(bool& first);

  // After the top-level value: only white space may follow, else "trailing characters".
  std::expected<void, Error> finish();

 private:
  Position next_place() const;
  std::expected<void, Error> enter();
  std::expected<bool, Error> object_step(std::string& key, bool& first, bool counted);
  std::expected<bool, Error> array_step(bool& first, bool counted);
  std::expected<Node, Error> read_scalar();
  std::expected<void, Error> read_number(Node& node);
  std::expected<void, Error> read_literal(std::string_view word);
  std::expected<void, Error> parse_string_into(std::string& out);

  std::string_view text_;
  ReadOptions options_;
  std::size_t index_ = 0;       // next byte to take
  std::size_t depth_ = 0;       // levels open now
  std::size_t line_ = 1;        // line of the next byte
  std::size_t line_start_ = 0;  // index of the first byte of that line
  Position last_key_end_;
};

}  // namespace mykestrix::json
