// The strict reader: syntax messages with their places, numbers in their three forms, strings,
// nesting limit, document order and positions of members.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "json/reader.h"
#include "tests/support/case_name.h"

namespace mykestrix::json {
namespace {

struct SyntaxCase {
  std::string text;
  std::string message;  // with the position suffix
  friend void PrintTo(const SyntaxCase& c, std::ostream* out) { *out << "text \"" << c.text << "\""; }
};

class SyntaxErrors : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(SyntaxErrors, FailWithTheReadersMessageAndPlace) {
  const auto& c = GetParam();
  auto node = parse(c.text);
  ASSERT_FALSE(node.has_value()) << c.text;
  EXPECT_EQ(node.error().to_string(), c.message) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SyntaxErrors,
    ::testing::Values(
        SyntaxCase{"", "EOF while parsing a value at line 1 column 0"},
        SyntaxCase{"   ", "EOF while parsing a value at line 1 column 3"},
        SyntaxCase{"{", "EOF while parsing an object at line 1 column 1"},
        SyntaxCase{"{\n", "EOF while parsing an object at line 2 column 0"},
        SyntaxCase{"[", "EOF while parsing a list at line 1 column 1"},
        SyntaxCase{"[1,]", "trailing comma at line 1 column 4"},
        SyntaxCase{"[1,", "EOF while parsing a value at line 1 column 3"},
        SyntaxCase{"{\"a\":1,}", "trailing comma at line 1 column 8"},
        SyntaxCase{"{\"a\" 1}", "expected `:` at line 1 column 6"},
        SyntaxCase{"{\"a\"", "EOF while parsing an object at line 1 column 4"},
        SyntaxCase{"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        SyntaxCase{"[1 2]", "expected `,` or `]` at line 1 column 4"},
        SyntaxCase{"{1:2}", "key must be a string at line 1 column 2"},
        SyntaxCase{"tru", "EOF while parsing a value at line 1 column 3"},
        SyntaxCase{"trux", "expected ident at line 1 column 4"}, SyntaxCase{"nil", "expected ident at line 1 column 2"},
        SyntaxCase{"x", "expected value at line 1 column 1"},
        SyntaxCase{"\n\n  x", "expected value at line 3 column 3"},
        SyntaxCase{"01", "invalid number at line 1 column 2"}, SyntaxCase{"-", "invalid number at line 1 column 1"},
        SyntaxCase{"-a", "invalid number at line 1 column 2"},
        SyntaxCase{"1.", "EOF while parsing a value at line 1 column 2"},
        SyntaxCase{"1.e5", "invalid number at line 1 column 3"}, SyntaxCase{"1e", "invalid number at line 1 column 2"},
        SyntaxCase{"1e+x", "invalid number at line 1 column 4"},
        SyntaxCase{"1e400", "number out of range at line 1 column 5"},
        SyntaxCase{"-1e400", "number out of range at line 1 column 6"},
        SyntaxCase{"\"abc", "EOF while parsing a string at line 1 column 4"},
        SyntaxCase{"\"\\x\"", "invalid escape at line 1 column 3"},
        SyntaxCase{"\"\\u12g4\"", "invalid escape at line 1 column 6"},
        SyntaxCase{"\"\\u12", "EOF while parsing a string at line 1 column 5"},
        SyntaxCase{"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        SyntaxCase{"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
        SyntaxCase{"\"\\ud800", "EOF while parsing a string at line 1 column 7"},
        SyntaxCase{"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        SyntaxCase{"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        SyntaxCase{"\"\xff\"", "invalid unicode code point at line 1 column 2"},
        SyntaxCase{"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 2"},
        SyntaxCase{"1 2", "trailing characters at line 1 column 3"},
        SyntaxCase{"{}}", "trailing characters at line 1 column 3"},
        SyntaxCase{"[]\r\n,", "trailing characters at line 2 column 1"}),
    [](const auto& param_info) { return test::case_name(param_info.index, param_info.param.message); });

TEST(Reader, WhiteSpaceAroundTheValueIsSkipped) {
  auto node = parse(" \t\r\n[ 1 , 2 ]\r\n ");
  ASSERT_TRUE(node.has_value()) << node.error().to_string();
  EXPECT_EQ(node->elements.size(), 2U);
}

TEST(Reader, IntegersKeepTheirFormAndOverflowBecomesAFloat) {
  struct Case {
    std::string text;
    Number number;
  };
  const Case cases[] = {
      {"0", Number::from_u64(0)},
      {"18446744073709551615", Number::from_u64(UINT64_MAX)},
      {"18446744073709551616", Number::from_f64(18446744073709551616.0)},
      {"-1", Number::from_i64(-1)},
      {"-9223372036854775808", Number::from_i64(INT64_MIN)},
      {"-9223372036854775809", Number::from_f64(-9223372036854775809.0)},
      {"12.0", Number::from_f64(12.0)},
      {"1E2", Number::from_f64(100.0)},
      {"1e-400", Number::from_f64(0.0)},
      {"2.5e-1", Number::from_f64(0.25)},
  };
  for (const auto& c : cases) {
    auto node = parse(c.text);
    ASSERT_TRUE(node.has_value()) << c.text << ": " << node.error().to_string();
    EXPECT_EQ(node->kind, Value::Kind::Number) << c.text;
    EXPECT_TRUE(node->number == c.number) << c.text;
  }
}

TEST(Reader, MinusZeroIsTheFloatMinusZero) {
  auto node = parse("-0");
  ASSERT_TRUE(node.has_value());
  EXPECT_EQ(node->number.kind, Number::Kind::Float);
  EXPECT_TRUE(std::signbit(node->number.f));
}

TEST(Reader, StringEscapesAreResolved) {
  auto node = parse(R"("a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00")");
  ASSERT_TRUE(node.has_value()) << node.error().to_string();
  EXPECT_EQ(node->string, "a\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(Reader, LossyModeReplacesInvalidBytesInStrings) {
  auto node = parse("\"a\xff\xe2\x82z\"", ReadOptions{.utf8 = Utf8Mode::Lossy});
  ASSERT_TRUE(node.has_value()) << node.error().to_string();
  EXPECT_EQ(node->string, "a\xEF\xBF\xBD\xEF\xBF\xBDz");
}

std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(Reader, NestingIsLimitedTo127LevelsOutermostCounted) {
  EXPECT_TRUE(parse(nested(127)).has_value());
  auto deeper = parse(nested(128));
  ASSERT_FALSE(deeper.has_value());
  EXPECT_EQ(deeper.error().message, "recursion limit exceeded");
  EXPECT_EQ(deeper.error().position, (Position{1, 128}));
  // Objects count the same way.
  std::string objects;
  for (int i = 0; i < 128; ++i) objects += "{\"a\":";
  objects += "1" + std::string(128, '}');
  EXPECT_EQ(parse(objects).error().message, "recursion limit exceeded");
}

TEST(Reader, SkipValueHasNoNestingLimitButStillChecksSyntax) {
  const std::string deep = nested(100000);
  Reader reader(deep);
  ASSERT_TRUE(reader.skip_value().has_value());
  EXPECT_TRUE(reader.finish().has_value());

  const std::string broken_text = std::string(5000, '[') + "1,]";
  Reader broken(broken_text);
  auto r = broken.skip_value();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "trailing comma");

  Reader object(R"({"a":[1,{"b":null}],"c":"d"} )");
  EXPECT_TRUE(object.skip_value().has_value());
  EXPECT_TRUE(object.finish().has_value());
}

TEST(Reader, MembersStayInDocumentOrderWithRepeatsAndPlaces) {
  auto node = parse("{\"b\":1,\n \"a\":true,\"b\":\"x\"}");
  ASSERT_TRUE(node.has_value());
  ASSERT_EQ(node->members.size(), 3U);
  EXPECT_EQ(node->members[0].key, "b");
  EXPECT_EQ(node->members[1].key, "a");
  EXPECT_EQ(node->members[2].key, "b");
  EXPECT_EQ(node->members[1].key_end, (Position{2, 4}));
  EXPECT_EQ(node->members[1].value.begin, (Position{2, 6}));
  EXPECT_EQ(node->members[1].value.end, (Position{2, 9}));
  EXPECT_EQ(node->end, (Position{2, 18}));
}

TEST(Reader, ToValueSortsKeysAndKeepsTheLastOfARepeatedKey) {
  auto value = parse_value(R"({"b":1,"a":2,"b":3})");
  ASSERT_TRUE(value.has_value());
  const Object& object = *value->as_object();
  ASSERT_EQ(object.size(), 2U);
  EXPECT_EQ(object.begin()->first, "a");
  EXPECT_TRUE(*value->find("b")->as_number() == Number::from_u64(3));
}

}  // namespace
}  // namespace mykestrix::json
