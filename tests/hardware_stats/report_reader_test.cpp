#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "hardware/report.h"
#include "json/reader.h"
#include "tests/support/case_name.h"

namespace mykestrix::hardware {
namespace {

std::string sensor(std::string body) { return R"({"Name":"S","SensorType":4,"Index":0,)" + body + "}"; }
std::string node_with(std::string sensors) { return R"([{"Name":"N","HardwareType":2,"Sensors":[)" + sensors + "]}]"; }

struct BadReport {
  std::string text;
  std::string message;  // the whole error text, position included
  friend void PrintTo(const BadReport& c, std::ostream* out) { *out << "report " << c.text; }
};

class ReportErrors : public ::testing::TestWithParam<BadReport> {};

TEST_P(ReportErrors, RejectTheWholeReportWithTheReadersMessage) {
  const auto parsed = parse_hardware_report(GetParam().text);
  ASSERT_FALSE(parsed.has_value()) << GetParam().text;
  EXPECT_EQ(parsed.error().to_string(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReportErrors,
    ::testing::Values(BadReport{"", "EOF while parsing a value at line 1 column 0"},
                      BadReport{"[", "EOF while parsing a list at line 1 column 1"},
                      BadReport{R"({"a":1})", "invalid type: map, expected a sequence at line 1 column 7"},
                      BadReport{"[] x", "trailing characters at line 1 column 4"},
                      BadReport{R"([{"Name":"N","HardwareType":13,"Sensors":[]}])",
                                "Unexpected integer value for HardwareType at line 1 column 30"},
                      BadReport{R"([{"Name":"N","HardwareType":-1,"Sensors":[]}])",
                                "Unexpected integer value for HardwareType at line 1 column 30"},
                      BadReport{R"([{"Name":"N","HardwareType":2.0,"Sensors":[]}])",
                                "invalid type: floating point `2.0`, expected i32 at line 1 column 31"},
                      BadReport{R"([{"Name":"N","HardwareType":"2","Sensors":[]}])",
                                "invalid type: string \"2\", expected i32 at line 1 column 31"},
                      BadReport{R"([{"Name":"N","HardwareType":2}])", "missing field `Sensors` at line 1 column 30"},
                      BadReport{R"([{"Sensors":[]}])", "missing field `HardwareType` at line 1 column 15"},
                      BadReport{R"([{"Name":"N","Name":"M","HardwareType":2,"Sensors":[]}])",
                                "duplicate field `Name` at line 1 column 19"},
                      BadReport{R"([{"Name":"N","HardwareType":2,"Sensors":{}}])",
                                "invalid type: map, expected a sequence at line 1 column 42"},
                      BadReport{node_with(R"({"Name":"S","SensorType":21,"Index":0,"Value":1,"Max":1,"Min":1})"),
                                "Unexpected integer value for SensorType at line 1 column 68"},
                      BadReport{node_with(sensor(R"("Value":1,"Max":1)")), "missing field `Min` at line 1 column 96"},
                      BadReport{node_with(sensor(R"("Value":1,"Value":2,"Max":1,"Min":1)")),
                                "duplicate field `Value` at line 1 column 95"},
                      BadReport{node_with(R"({"Name":"S","SensorType":4,"Index":-1,"Value":1,"Max":1,"Min":1})"),
                                "invalid value: integer `-1`, expected u64 at line 1 column 78"},
                      BadReport{node_with(R"({"Name":"S","SensorType":4,"Index":1.5,"Value":1,"Max":1,"Min":1})"),
                                "invalid type: floating point `1.5`, expected u64 at line 1 column 79"},
                      BadReport{node_with(sensor(R"("Value":"-Infinity","Max":1,"Min":1)")),
                                "expected \"NaN\" or a float, got -Infinity at line 1 column 97"},
                      BadReport{node_with(sensor(R"("Value":"12.5","Max":1,"Min":1)")),
                                "expected \"NaN\" or a float, got 12.5 at line 1 column 92"},
                      BadReport{
                          node_with(sensor(R"("Value":null,"Max":1,"Min":1)")),
                          "invalid type: null, expected a float, integer, or the string \"NaN\" at line 1 column 90"},
                      // The second node lacks Sensors: nothing of the first survives.
                      BadReport{R"([{"Name":"A","HardwareType":2,"Sensors":[]},{"Name":"B","HardwareType":3}])",
                                "missing field `Sensors` at line 1 column 73"}),
    [](const auto& param_info) { return test::case_name(param_info.index, param_info.param.message); });

TEST(ReportReader, ReadsNodesSensorsAndSubHardware) {
  const auto parsed = parse_hardware_report(
      " \n[{\"Name\":\"Memory\",\"HardwareType\":3,\"Extra\":{\"deep\":[1,{\"x\":null}]},"
      "\"SubHardware\":[{\"Name\":\"DIMM #1\",\"HardwareType\":3,\"Sensors\":[]}],"
      "\"Sensors\":[{\"Name\":\"Memory\",\"SensorType\":5,\"Index\":18446744073709551615,"
      "\"Value\":5,\"Max\":\"NaN\",\"Min\":1e39,\"Note\":\"ignored\"}]},"
      "{\"Name\":\"Board\",\"HardwareType\":0,\"Sensors\":[]}]\r\n");
  ASSERT_TRUE(parsed.has_value()) << parsed.error().to_string();
  ASSERT_EQ(parsed->size(), 2u);
  const Hardware& memory = (*parsed)[0];
  EXPECT_EQ(memory.hardware_type, HardwareType::Memory);
  ASSERT_EQ(memory.sub_hardware.size(), 1u);
  EXPECT_EQ(memory.sub_hardware[0].name, "DIMM #1");
  ASSERT_EQ(memory.sensors.size(), 1u);
  const Sensor& s = memory.sensors[0];
  EXPECT_EQ(s.sensor_type, SensorType::Load);
  EXPECT_EQ(s.index, 18446744073709551615ull);
  EXPECT_EQ(s.value, 5.0f);
  EXPECT_EQ(s.max, 0.0f);
  EXPECT_TRUE(std::isinf(s.min) && s.min > 0);
  EXPECT_TRUE((*parsed)[1].sub_hardware.empty());
  EXPECT_TRUE(parse_hardware_report(" [ ] ")->empty());
}

TEST(ReportReader, SensorValueRule) {
  struct Case {
    const char* json;
    float expected;
  };
  for (const Case c :
       {Case{"\"NaN\"", 0.0f}, Case{"\"nan\"", 0.0f}, Case{"\"INFINITY\"", 0.0f}, Case{"\"Infinity\"", 0.0f},
        Case{"5", 5.0f}, Case{"-2.5", -2.5f}, Case{"0.1", 0.1f}, Case{"16777217", 16777216.0f}}) {
    const auto node = json::parse(c.json);
    ASSERT_TRUE(node.has_value());
    const auto value = deserialize_sensor_value(*node);
    ASSERT_TRUE(value.has_value()) << c.json;
    EXPECT_EQ(*value, c.expected) << c.json;
  }
  for (const char* bad : {"\"inf\"", "\"\"", "true", "[]", "{}"}) {
    const auto node = json::parse(bad);
    ASSERT_TRUE(node.has_value());
    EXPECT_FALSE(deserialize_sensor_value(*node).has_value()) << bad;
  }
}

}  // namespace
}  // namespace mykestrix::hardware
