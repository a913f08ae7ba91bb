// Monitor calls through the real library: time limits on the test clock, the call lock, the
// one creation, and the texts the library's buffers turn into.
#include <gtest/gtest.h>

#include "privileged/server/request_handler.h"
#include "tests/privileged_server/monitor_rig.h"

namespace mykestrix::test {
namespace {

using namespace std::chrono_literals;
namespace rq = privileged::request;
namespace rs = privileged::response;
using hardware::monitor::ensure_hardware_monitor;
using privileged::PrivilegedResponse;

const std::string kBackground = " ms; native monitor call is still serialized and will finish in the background";

PrivilegedResponse failed(std::string message) { return rs::Error{"PRIVILEGED_OPERATION_FAILED", std::move(message)}; }

TEST(MonitorCalls, AHungReportTimesOutAndHoldsTheCallLockUntilItReturns) {
  MonitorRig rig;
  std::ofstream(rig.hwmon_path("r.json")) << "[]";
  rig.configure({{"mode", "fixture"}, {"report", "r.json"}, {"calls", {{"GetReport", {{"block", true}}}}}});

  auto [report, waited] =
      rig.drive([&] { return privileged::handle_request(rq::GetRawHardwareReport{}, rig.holder()); });
  EXPECT_EQ(report, failed("raw hardware report timed out after 10000" + kBackground));
  EXPECT_GE(waited, 10s);
  EXPECT_LT(waited, 15s);

  // The key-status call waits behind the hung report and gives up after its own limit.
  auto [status, status_waited] =
      rig.drive([&] { return privileged::handle_request(rq::GetKeyStatus{}, rig.holder()); });
  EXPECT_EQ(status, failed("key status timed out after 750" + kBackground));
  EXPECT_LT(status_waited, 5s);
  EXPECT_EQ(rig.count_calls("GetKeyStatus begin"), 0u);

  // Once the report returns, the abandoned call runs, and later calls answer again.
  rig.release();
  EXPECT_TRUE(rig.wait_for_call("GetKeyStatus end"));
  EXPECT_TRUE(std::holds_alternative<rs::Json>(privileged::handle_request(rq::GetKeyStatus{}, rig.holder())));
  EXPECT_EQ(privileged::handle_request(rq::GetRawHardwareReport{}, rig.holder()), PrivilegedResponse(rs::Text{"[]"}));
}

TEST(MonitorCalls, ACreationPastItsLimitIsDestroyedWhenItArrivesAndTriedAgain) {
  MonitorRig rig;
  rig.configure({{"calls", {{"CreateHardwareMonitor", {{"block", true}}}}}});
  auto [created, waited] = rig.drive([&] { return ensure_hardware_monitor(rig.holder()); }, 1s);
  ASSERT_FALSE(created.has_value());
  EXPECT_EQ(created.error().to_string(),
            "Hardware monitor creation timed out; native wrapper did not return from CreateHardwareMonitor");
  EXPECT_GE(waited, 45s);

  rig.release();
  EXPECT_TRUE(rig.wait_for_call("DestroyHardwareMonitor begin")) << "the late handle was kept";
  auto again = ensure_hardware_monitor(rig.holder());
  ASSERT_TRUE(again.has_value()) << again.error().to_string();
  EXPECT_EQ(rig.count_calls("CreateHardwareMonitor begin"), 2u);
}

TEST(MonitorCalls, RequestsArrivingTogetherShareOneCreation) {
  MonitorRig rig;
  rig.configure({{"calls", {{"CreateHardwareMonitor", {{"delay_ms", 300}}}}}});
  auto first = std::async(std::launch::async, [&] { return ensure_hardware_monitor(rig.holder()); });
  auto second = std::async(std::launch::async, [&] { return ensure_hardware_monitor(rig.holder()); });
  auto a = first.get();
  auto b = second.get();
  ASSERT_TRUE(a.has_value() && b.has_value());
  EXPECT_EQ(a->get(), b->get());
  EXPECT_EQ(rig.count_calls("CreateHardwareMonitor begin"), 1u);
}

TEST(MonitorCalls, ReportAndKeyStatusTexts) {
  MonitorRig rig;
  std::ofstream(rig.hwmon_path("bad.json"), std::ios::binary) << "[\"\xff\xfe\"]";
  rig.configure({{"mode", "fixture"}, {"report", "bad.json"}});
  EXPECT_EQ(privileged::handle_request(rq::GetRawHardwareReport{}, rig.holder()),
            PrivilegedResponse(rs::Text{"[\"\xEF\xBF\xBD\xEF\xBF\xBD\"]"}));

  // A library that fills the whole buffer without a NUL: the report is the 131,072 bytes.
  rig.configure({{"mode", "fixture"},
                 {"report", "bad.json"},
                 {"calls", {{"GetReport", {{"text", "ab"}, {"write_bytes", 131072}}}}}});
  auto full = privileged::handle_request(rq::GetRawHardwareReport{}, rig.holder());
  ASSERT_TRUE(std::holds_alternative<rs::Text>(full));
  EXPECT_EQ(std::get<rs::Text>(full).value.size(), 131072u);

  struct KeyCase {
    nlohmann::json behaviour;
    PrivilegedResponse expected;
  };
  json::Object on;
  on.emplace("caps_lock", json::Value(true));
  on.emplace("num_lock", json::Value(false));
  on.emplace("timestamp", json::Value(std::string("t")));
  const std::vector<KeyCase> cases = {
      {{{"write_bytes", 513}}, failed("key status was not null-terminated")},
      {{{"text", R"({"caps_lock":true,"num_lock":false,"timestamp":"t","extra":[1]})"}}, rs::Json{json::Value(on)}},
      {{{"text", R"([true,false,"t"])"}}, rs::Json{json::Value(on)}},
      {{{"text", R"({"caps_lock":1,"num_lock":false,"timestamp":""})"}},
       failed("failed to parse key status: invalid type: integer `1`, expected a boolean at line 1 column 14")},
      {{{"text", R"({"caps_lock":true,"caps_lock":true,"num_lock":false,"timestamp":""})"}},
       failed("failed to parse key status: duplicate field `caps_lock` at line 1 column 29")},
      {{{"text", R"({"caps_lock":true,"num_lock":false})"}},
       failed("failed to parse key status: missing field `timestamp` at line 1 column 35")},
      {{{"text", R"({"caps_lock":true,"num_lock":false,"timestamp":""} x)"}},
       failed("failed to parse key status: trailing characters at line 1 column 52")},
  };
  for (const auto& c : cases) {
    rig.configure({{"calls", {{"GetKeyStatus", c.behaviour}}}});
    EXPECT_EQ(privileged::handle_request(rq::GetKeyStatus{}, rig.holder()), c.expected) << c.behaviour.dump();
  }
}

TEST(MonitorCalls, ARefusedCallbackStartsNoListener) {
  MonitorRig rig;
  rig.configure({{"calls", {{"SetWmiEventCallback", {{"fail", true}}}}}});
  EXPECT_EQ(privileged::handle_request(rq::StartWmiEventListener{}, rig.holder()), PrivilegedResponse(rs::Bool{false}));
  EXPECT_EQ(rig.count_calls("SetWmiEventCallback begin"), 1u);
  EXPECT_EQ(rig.count_calls("StartWmiEventListener begin"), 0u);

  rig.configure({});
  EXPECT_EQ(privileged::handle_request(rq::StartWmiEventListener{}, rig.holder()), PrivilegedResponse(rs::Bool{true}));
  EXPECT_EQ(privileged::handle_request(rq::StopWmiEventListener{}, rig.holder()), PrivilegedResponse(rs::Ok{}));
}

TEST(MonitorCalls, WithoutALibraryTheMonitorRequestsAnswerAsDocumented) {
  MonitorRig rig(kHwmonNoReportDir);
  const auto none = failed("Required state unavailable: CreateHardwareMonitor returned a null pointer");
  EXPECT_EQ(privileged::handle_request(rq::Ping{}, rig.holder()), PrivilegedResponse(rs::Ok{}));
  EXPECT_EQ(privileged::handle_request(rq::StartKeyMonitor{}, rig.holder()), PrivilegedResponse(rs::Ok{}));
  EXPECT_EQ(privileged::handle_request(rq::StartWmiEventListener{}, rig.holder()), PrivilegedResponse(rs::Bool{false}));
  EXPECT_EQ(privileged::handle_request(rq::GetKeyStatus{}, rig.holder()), none);
  EXPECT_EQ(privileged::handle_request(rq::GetSystemStats{}, rig.holder()), none);
  EXPECT_EQ(privileged::handle_request(rq::SubscribeWmiEvents{}, rig.holder()),
            PrivilegedResponse(
                rs::Error{"PRIVILEGED_OPERATION_UNSUPPORTED", "unsupported privileged action: subscribe_wmi_events"}));
}

}  // namespace
}  // namespace mykestrix::test
