// Number forms, string escaping, key orders of the two writers.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "json/reader.h"
#include "json/writer.h"

namespace mykestrix::json {
namespace {

std::string f64(double v) {
  std::string out;
  write_f64(out, v);
  return out;
}

std::string f32(float v) {
  std::string out;
  write_f32(out, v);
  return out;
}

TEST(NumberForms, DoublesPrintShortestRoundTripWithTheExponentRules) {
  const std::pair<double, std::string> cases[] = {
      {0.1, "0.1"},
      {100.0, "100.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-2.5, "-2.5"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {123456789012345680.0, "1.2345678901234568e17"},
      {0.00001, "0.00001"},
      {0.000123, "0.000123"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {DBL_MAX, "1.7976931348623157e308"},
      {5e-324, "5e-324"},
      {static_cast<double>(45.3F), "45.29999923706055"},
      {static_cast<double>(0.1F), "0.10000000149011612"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(f64(v), text) << text;
}

TEST(NumberForms, FloatFieldsPrintTheShortestFormOfThe32BitValue) {
  const std::pair<float, std::string> cases[] = {
      {0.1F, "0.1"},
      {45.3F, "45.3"},
      {100.0F, "100.0"},
      {-0.0F, "-0.0"},
      {1e12F, "1000000000000.0"},
      {1e13F, "1e13"},
      {0.000001F, "0.000001"},
      {1e-7F, "1e-7"},
      {FLT_MAX, "3.4028235e38"},
      {std::nanf(""), "null"},
      {std::numeric_limits<float>::infinity(), "null"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(f32(v), text) << text;
}

TEST(NumberForms, WrittenDoublesReadBackExactly) {
  for (double v : {0.1, 1.0 / 3.0, 2.0 / 3.0 * 1e300, 4.9e-324, 123.456e-10, 9007199254740993.0}) {
    auto node = parse(f64(v));
    ASSERT_TRUE(node.has_value()) << f64(v);
    EXPECT_EQ(node->number.f, v) << f64(v);
  }
}

TEST(Strings, EscapedLikeSerdeJson) {
  std::string out;
  write_string(out, "q\" b\\ \b\t\n\f\r \x01\x1f\x7f / \xC3\xA9 \xF0\x9F\x98\x80");
  EXPECT_EQ(out, "\"q\\\" b\\\\ \\b\\t\\n\\f\\r \\u0001\\u001f\x7f / \xC3\xA9 \xF0\x9F\x98\x80\"");
  out.clear();
  write_string(out, std::string_view("\0", 1));
  EXPECT_EQ(out, "\"\\u0000\"");
}

TEST(Values, ObjectsWriteTheirKeysInByteOrderWhateverTheInsertionOrder) {
  Value v;
  v.insert("timestamp", "t");
  v.insert("num_lock", false);
  v.insert("caps_lock", true);
  v.insert("B", nullptr);
  v.insert("\xC3\xA9", Value::from_u64(1));
  v.insert("speed_rpm_2", Value::from_i64(-2));
  v.insert("speed_rpm", Value::from_f32(45.3F));
  EXPECT_EQ(to_string(v),
            "{\"B\":null,\"caps_lock\":true,\"num_lock\":false,\"speed_rpm\":45.29999923706055,\"speed_rpm_2\":-2,"
            "\"timestamp\":\"t\",\"\xC3\xA9\":1}");
}

TEST(Values, ArraysAndNestedValuesAreCompact) {
  Value v(Array{Value(), Value(true), Value::from_f64(1e16), Value(Array{}), Value(Object{})});
  EXPECT_EQ(to_string(v), "[null,true,1e16,[],{}]");
}

TEST(Writer, KeepsTheCallersOrderAndPlacesSeparators) {
  Writer w;
  w.begin_object()
      .key("name")
      .string("CPU")
      .key("cores")
      .begin_array()
      .f32(0.1F)
      .f32(45.3F)
      .null()
      .end_array()
      .key("total")
      .f64(100.0)
      .key("count")
      .u64(8)
      .key("delta")
      .i64(-1)
      .key("ok")
      .boolean(true)
      .key("nested")
      .begin_object()
      .end_object()
      .key("raw")
      .raw("[1,2]")
      .key("value")
      .value(Value(Object{{"b", Value(1.5 > 0)}, {"a", Value()}}))
      .end_object();
  EXPECT_EQ(w.text(),
            "{\"name\":\"CPU\",\"cores\":[0.1,45.3,null],\"total\":100.0,\"count\":8,\"delta\":-1,\"ok\":true,"
            "\"nested\":{},\"raw\":[1,2],\"value\":{\"a\":null,\"b\":true}}");
}

}  // namespace
}  // namespace mykestrix::json
