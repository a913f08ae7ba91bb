// Debug forms of strings and values.
#include <gtest/gtest.h>

#include <string>

#include "json/debug.h"

namespace mykestrix::json {
namespace {

TEST(DebugString, EscapesAsTheDebugFormDoes) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"", "\"\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\t\r\n", "\"\\t\\r\\n\""},
      {std::string("\0", 1), "\"\\0\""},
      {"\x01\x1b\x7f", "\"\\u{1}\\u{1b}\\u{7f}\""},
      {"it's / ok", "\"it's / ok\""},
      {"\xC3\xA9\xF0\x9F\x98\x80", "\"\xC3\xA9\xF0\x9F\x98\x80\""},
      {"e\xCC\x81", "\"e\\u{301}\""},     // combining acute accent
      {"\xC2\xA0", "\"\\u{a0}\""},        // no-break space
      {"\xE2\x80\x8B", "\"\\u{200b}\""},  // zero width space (format)
      {"\xE2\x80\xA8", "\"\\u{2028}\""},  // line separator
      {"\xEE\x80\x80", "\"\\u{e000}\""},  // private use
      {"\x08\x0c", "\"\\u{8}\\u{c}\""},
  };
  for (const auto& [text, debug] : cases) EXPECT_EQ(debug_string(text), debug) << debug;
}

TEST(DebugValue, NamesEveryKindAndSortsObjectMembers) {
  Value key_status(
      Object{{"timestamp", Value("2024-01-01T00:00:00Z")}, {"num_lock", Value(false)}, {"caps_lock", Value(true)}});
  EXPECT_EQ(debug_value(key_status),
            "Object {\"caps_lock\": Bool(true), \"num_lock\": Bool(false), \"timestamp\": "
            "String(\"2024-01-01T00:00:00Z\")}");
  EXPECT_EQ(debug_value(Value(Array{})), "Array []");
  EXPECT_EQ(debug_value(Value(Object{})), "Object {}");
  EXPECT_EQ(debug_value(Value(Array{Value(), Value::from_f64(1.5), Value::from_i64(-3), Value::from_u64(7),
                                    Value::from_f64(100.0), Value("a\"b")})),
            "Array [Null, Number(1.5), Number(-3), Number(7), Number(100.0), String(\"a\\\"b\")]");
  EXPECT_EQ(debug_value(Value(Array{Value(Array{Value(true)})})), "Array [Array [Bool(true)]]");
}

}  // namespace
}  // namespace mykestrix::json
