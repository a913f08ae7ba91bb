// Typed readings and field checks with the exact texts record readers show.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "json/fields.h"
#include "json/typed.h"

namespace mykestrix::json {
namespace {

Node node_of(std::string_view text) {
  auto node = parse(text);
  EXPECT_TRUE(node.has_value()) << text;
  return node ? std::move(*node) : Node{};
}

template <typename F>
std::string failure(F read, std::string_view text) {
  auto r = read(node_of(text));
  return r ? std::string("<accepted>") : r.error().message;
}

TEST(Typed, U32AcceptsOnlyIntegersInRange) {
  auto u32 = [](const Node& n) { return read_u32(n); };
  EXPECT_EQ(*read_u32(node_of("4294967295")), 4294967295U);
  EXPECT_EQ(*read_u32(node_of("0")), 0U);
  EXPECT_EQ(failure(u32, "\"1234\""), "invalid type: string \"1234\", expected u32");
  EXPECT_EQ(failure(u32, "-1"), "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(failure(u32, "4294967296"), "invalid value: integer `4294967296`, expected u32");
  EXPECT_EQ(failure(u32, "12.0"), "invalid type: floating point `12.0`, expected u32");
  EXPECT_EQ(failure(u32, "-0"), "invalid type: floating point `-0.0`, expected u32");
  EXPECT_EQ(failure(u32, "true"), "invalid type: boolean `true`, expected u32");
  EXPECT_EQ(failure(u32, "null"), "invalid type: null, expected u32");
  EXPECT_EQ(failure(u32, "[1]"), "invalid type: sequence, expected u32");
  EXPECT_EQ(failure(u32, "{}"), "invalid type: map, expected u32");
}

TEST(Typed, OtherIntegerWidthsCheckTheirOwnRange) {
  EXPECT_EQ(failure([](const Node& n) { return read_u8(n); }, "256"), "invalid value: integer `256`, expected u8");
  EXPECT_EQ(*read_u16(node_of("65535")), 65535);
  EXPECT_EQ(failure([](const Node& n) { return read_u16(n); }, "65536"),
            "invalid value: integer `65536`, expected u16");
  EXPECT_EQ(*read_i32(node_of("-2147483648")), INT32_MIN);
  EXPECT_EQ(failure([](const Node& n) { return read_i32(n); }, "-2147483649"),
            "invalid value: integer `-2147483649`, expected i32");
  EXPECT_EQ(failure([](const Node& n) { return read_i32(n); }, "2147483648"),
            "invalid value: integer `2147483648`, expected i32");
  EXPECT_EQ(*read_i64(node_of("-9223372036854775808")), INT64_MIN);
  EXPECT_EQ(failure([](const Node& n) { return read_i64(n); }, "9223372036854775808"),
            "invalid value: integer `9223372036854775808`, expected i64");
  EXPECT_EQ(*read_u64(node_of("18446744073709551615")), UINT64_MAX);
  EXPECT_EQ(failure([](const Node& n) { return read_u64(n); }, "-5"), "invalid value: integer `-5`, expected u64");
  EXPECT_EQ(failure([](const Node& n) { return read_i32(n, "HardwareType"); }, "2.0"),
            "invalid type: floating point `2.0`, expected HardwareType");
}

TEST(Typed, FloatsTakeIntegersAndNarrowDoubles) {
  EXPECT_EQ(*read_f32(node_of("5")), 5.0F);
  EXPECT_EQ(*read_f32(node_of("-3")), -3.0F);
  EXPECT_EQ(*read_f32(node_of("0.1")), 0.1F);
  EXPECT_TRUE(std::isinf(*read_f32(node_of("1e39"))));
  EXPECT_EQ(*read_f64(node_of("0.1")), 0.1);
  EXPECT_EQ(failure([](const Node& n) { return read_f32(n); }, "null"), "invalid type: null, expected f32");
  EXPECT_EQ(failure([](const Node& n) { return read_f64(n, "a float"); }, "\"NaN\""),
            "invalid type: string \"NaN\", expected a float");
}

TEST(Typed, FloatsInMessagesAreWrittenWithoutExponent) {
  auto u32 = [](const Node& n) { return read_u32(n); };
  EXPECT_EQ(failure(u32, "1.5e-7"), "invalid type: floating point `0.00000015`, expected u32");
  EXPECT_EQ(failure(u32, "1e20"), "invalid type: floating point `100000000000000000000.0`, expected u32");
  EXPECT_EQ(failure(u32, "-2.5"), "invalid type: floating point `-2.5`, expected u32");
}

TEST(Typed, StringsAndBooleansAreStrict) {
  EXPECT_EQ(*read_string(node_of("\"\"")), "");
  EXPECT_EQ(failure([](const Node& n) { return read_string(n); }, "null"), "invalid type: null, expected a string");
  EXPECT_EQ(failure([](const Node& n) { return read_string(n); }, "12"),
            "invalid type: integer `12`, expected a string");
  EXPECT_EQ(failure([](const Node& n) { return read_bool(n); }, "\"true\""),
            "invalid type: string \"true\", expected a boolean");
  EXPECT_EQ(failure([](const Node& n) { return read_bool(n); }, "1"), "invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(*read_bool(node_of("false")), false);
}

TEST(Typed, TypeErrorsPointAtTheValue) {
  auto node = node_of("{\"a\":\n  \"xy\"}");
  auto r = read_u32(node.members[0].value);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string(), "invalid type: string \"xy\", expected u32 at line 2 column 6");
}

TEST(Fields, DuplicateKnownKeyFailsAtItsSecondPlaceUnknownKeysAreIgnored) {
  auto node = node_of(R"({"Name":"a","Extra":{"deep":[1,2]},"Name":"b"})");
  auto fields = Fields::of(node, {"Name", "Sensors"}, "struct Hardware");
  ASSERT_FALSE(fields.has_value());
  EXPECT_EQ(fields.error().to_string(), "duplicate field `Name` at line 1 column 41");

  auto unknown_twice = node_of(R"({"x":1,"x":2,"Name":"a"})");
  auto ok = Fields::of(unknown_twice, {"Name"}, "struct Hardware");
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*read_string(**ok->require("Name")), "a");
  EXPECT_EQ(ok->get("x"), nullptr);
}

TEST(Fields, MissingFieldNamesTheKeyAtTheClosingBrace) {
  auto node = node_of("{\"Name\":\"a\"\n}");
  auto fields = Fields::of(node, {"Name", "Sensors"}, "struct Hardware");
  ASSERT_TRUE(fields.has_value());
  auto sensors = fields->require("Sensors");
  ASSERT_FALSE(sensors.has_value());
  EXPECT_EQ(sensors.error().to_string(), "missing field `Sensors` at line 2 column 1");
}

TEST(Fields, NonObjectFailsWithTheCallersExpectation) {
  auto node = node_of("[1]");
  auto fields = Fields::of(node, {"Name"}, "struct Hardware");
  ASSERT_FALSE(fields.has_value());
  EXPECT_EQ(fields.error().message, "invalid type: sequence, expected struct Hardware");
}

TEST(Errors, UnknownVariantListsTheVariantsAsSerdeWordsThem) {
  const std::string_view three[] = {"a", "b", "c"};
  const std::string_view two[] = {"a", "b"};
  const std::string_view one[] = {"a"};
  EXPECT_EQ(unknown_variant("x", three, {}).message, "unknown variant `x`, expected one of `a`, `b`, `c`");
  EXPECT_EQ(unknown_variant("x", two, {}).message, "unknown variant `x`, expected `a` or `b`");
  EXPECT_EQ(unknown_variant("x", one, {}).message, "unknown variant `x`, expected `a`");
  EXPECT_EQ(invalid_length(1, "struct S with 2 elements", {1, 5}).to_string(),
            "invalid length 1, expected struct S with 2 elements at line 1 column 5");
  EXPECT_EQ(custom("plain", {}).to_string(), "plain");
  EXPECT_EQ((Error{"m \"q\"", {3, 4}}).debug(), "Error(\"m \\\"q\\\"\", line: 3, column: 4)");
}

}  // namespace
}  // namespace mykestrix::json
