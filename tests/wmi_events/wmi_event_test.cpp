// The wmi-event record: its written form and the strict reading of the helper's texts.
#include <gtest/gtest.h>

#include "wmi/events/wmi_event.h"

namespace mykestrix::wmi {
namespace {

TEST(WmiEventJson, KeysInFixedOrderAbsentTextsNullLockFlagsOnlyWhenSet) {
  struct Case {
    WmiEvent event;
    std::string text;
  };
  WmiEvent full{"WMI_EVENT", std::vector<std::int32_t>{-2147483648, 0, 2147483647}, "m", "d", true, false};
  const std::vector<Case> cases{
      {WmiEvent{.type = "WMI_EVENT"}, R"({"type":"WMI_EVENT","data":null,"message":null,"details":null})"},
      {full,
       R"({"type":"WMI_EVENT","data":[-2147483648,0,2147483647],"message":"m","details":"d","caps_lock":true,"num_lock":false})"},
      {wmi_error_event("PRIVILEGED_HELPER_STARTING"),
       R"({"type":"WMI_ERROR","data":null,"message":"WMI event listener requires administrator access","details":"PRIVILEGED_HELPER_STARTING"})"},
      {wmi_close_event(), R"({"type":"WMI_CLOSE","data":null,"message":"WMI Event Listener Stopped","details":null})"},
      {key_status_event(true, false),
       R"({"type":"KEY_STATUS","data":null,"message":null,"details":null,"caps_lock":true,"num_lock":false})"},
      {key_monitor_error_event("PRIVILEGED_HELPER_NOT_RUNNING"),
       R"({"type":"KEY_MONITOR_ERROR","data":null,"message":"Key monitor requires administrator access","details":"PRIVILEGED_HELPER_NOT_RUNNING"})"},
      {WmiEvent{.type = "X", .data = std::vector<std::int32_t>{}, .num_lock = true},
       R"({"type":"X","data":[],"message":null,"details":null,"num_lock":true})"},
  };
  for (const auto& c : cases) EXPECT_EQ(write_wmi_event(c.event), c.text);
}

TEST(WmiEventRead, AcceptedForms) {
  struct Case {
    std::string text;
    WmiEvent event;
  };
  const std::vector<Case> cases{
      {R"({"type":"WMI_EVENT","data":[1,2],"message":"Power mode","details":null})",
       WmiEvent{.type = "WMI_EVENT", .data = std::vector<std::int32_t>{1, 2}, .message = "Power mode"}},
      {R"({"type":"BRAND_NEW"})", WmiEvent{.type = "BRAND_NEW"}},
      {R"( {"caps_lock":null,"num_lock":true,"type":"KEY_STATUS","extra":{"deep":[1]}} )",
       WmiEvent{.type = "KEY_STATUS", .num_lock = true}},
      {"\t\r\n{\"type\":\"T\",\"data\":[-2147483648]}\n",
       WmiEvent{.type = "T", .data = std::vector<std::int32_t>{INT32_MIN}}},
      {R"(["T",[7],"m",null,false,null])",
       WmiEvent{.type = "T", .data = std::vector<std::int32_t>{7}, .message = "m", .caps_lock = false}},
  };
  for (const auto& c : cases) {
    auto event = read_wmi_event(c.text);
    ASSERT_TRUE(event) << c.text << ": " << event.error().to_string();
    EXPECT_EQ(*event, c.event) << c.text;
  }
}

TEST(WmiEventRead, RefusedFormsNameTheFaultWithItsPlace) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases{
      {R"({"data":[1]})", "missing field `type` at line 1 column 12"},
      {R"({"type":"A","type":"B"})", "duplicate field `type` at line 1 column 18"},
      {R"({"type":"A","data":[3000000000]})", "invalid value: integer `3000000000`, expected i32 at line 1 column 30"},
      {R"({"type":"A","data":[-2147483649]})",
       "invalid value: integer `-2147483649`, expected i32 at line 1 column 31"},
      {R"({"type":"A","data":[1.5]})", "invalid type: floating point `1.5`, expected i32 at line 1 column 23"},
      {R"({"type":"A","data":"1"})", "invalid type: string \"1\", expected a sequence at line 1 column 22"},
      {R"({"type":7})", "invalid type: integer `7`, expected a string at line 1 column 9"},
      {R"({"type":"A","caps_lock":1})", "invalid type: integer `1`, expected a boolean at line 1 column 25"},
      {R"({"type":"A","message":false})", "invalid type: boolean `false`, expected a string at line 1 column 27"},
      {R"("WMI_EVENT")", "invalid type: string \"WMI_EVENT\", expected struct WmiEvent at line 1 column 11"},
      {R"(["T",null,null,null,null])",
       "invalid length 5, expected struct WmiEvent with 6 elements at line 1 column 25"},
      {R"(["T",null,null,null,null,null,null])",
       "invalid length 7, expected fewer elements in array at line 1 column 35"},
      {R"({"type":"A"} x)", "trailing characters at line 1 column 14"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& c : cases) {
    auto event = read_wmi_event(c.text);
    ASSERT_FALSE(event) << c.text;
    EXPECT_EQ(event.error().to_string(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace mykestrix::wmi
