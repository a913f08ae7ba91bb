// The real application on the headless host (mykestrix-invoke) with the real helper and the
// hardware-monitor stand-in: WMI events and lock-key changes reach the page as "wmi-event".
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include <nlohmann/json.hpp>

#include "tests/support/invoke_run.h"
#include "tests/support/test_machine.h"

namespace mykestrix::test {
namespace {

using nlohmann::json;

InvokeRun invoke(const std::vector<std::string>& args) { return run_invoke({.args = args}); }

json wmi_event(const json& payload) { return json{{"event", "wmi-event"}, {"payload", payload}}; }

const json kStarted = {
    {"type", "WMI_START"}, {"data", nullptr}, {"message", "WMI Event Listener Started"}, {"details", nullptr}};

void drop_event(const TestMachine& machine, const std::string& name, const std::string& text) {
  machine.write_file("hwmon/events/." + name, text);
  std::filesystem::rename(machine.root() / "hwmon/events" / ("." + name), machine.root() / "hwmon/events" / name);
}

TEST(WmiEventsEndToEnd, PowerModeEventAndCapsLockChangeReachThePage) {
  TestMachine machine;
  machine.write_file("hwmon/config.json",
                     json{{"key_status",
                           {R"({"caps_lock":false,"num_lock":true,"timestamp":"2026-12-21T05:01:02.345Z"})",
                            R"({"caps_lock":false,"num_lock":true,"timestamp":"2026-12-21T05:01:02.445Z"})",
                            R"({"caps_lock":true,"num_lock":true,"timestamp":"2026-12-21T05:01:02.545Z"})"}}}
                         .dump());
  // Waits in the helper's queue until the listener starts.
  drop_event(machine, "001.json", R"({"type":"WMI_EVENT","data":[3,1],"message":"Power mode changed","details":null})");
  auto run =
      invoke({"--wait-events", "1500", "start_privileged_helper", R"({"reason":"e2e"})", "get_privileged_helper_status",
              "{}", "start_wmi_event_listener", "{}", "start_key_monitor", "{}"});
  ASSERT_EQ(run.answers.size(), 4u) << run.err;
  EXPECT_EQ(run.answers[1], (json{{"ok", {{"status", "ready"}, {"error_code", nullptr}, {"message", nullptr}}}}));
  EXPECT_EQ(run.answers[2], (json{{"ok", true}}));
  EXPECT_EQ(run.answers[3], (json{{"ok", nullptr}}));
  const std::vector<json> expected{
      wmi_event(kStarted),
      wmi_event({{"type", "WMI_EVENT"}, {"data", {3, 1}}, {"message", "Power mode changed"}, {"details", nullptr}}),
      wmi_event({{"type", "KEY_STATUS"},
                 {"data", nullptr},
                 {"message", nullptr},
                 {"details", nullptr},
                 {"caps_lock", true},
                 {"num_lock", true}}),
  };
  EXPECT_EQ(run.events, expected) << run.err;
}

TEST(WmiEventsEndToEnd, KeyStatusIsTheHelpersReading) {
  TestMachine machine;
  machine.write_file(
      "hwmon/config.json",
      json{{"key_status", {R"({"caps_lock":true,"num_lock":false,"timestamp":"2026-12-21T05:01:02.345Z"})"}}}.dump());
  auto run = invoke({"start_privileged_helper", R"({"reason":"e2e"})", "get_privileged_helper_status", "{}",
                     "get_key_status", "{}", "stop_key_monitor", "{}"});
  ASSERT_EQ(run.answers.size(), 4u) << run.err;
  EXPECT_EQ(run.answers[2],
            (json{{"ok", {{"caps_lock", true}, {"num_lock", false}, {"timestamp", "2026-12-21T05:01:02.345Z"}}}}));
  EXPECT_EQ(run.answers[3], (json{{"ok", nullptr}}));
}

TEST(WmiEventsEndToEnd, AfterTheHelperWasStoppedAStartSubscribesToTheNewHelper) {
  // The application starts the new helper right after the old one acknowledged its
  // shutdown; when the old process has not ended yet, the new one finds the single-instance
  // mutex taken and exits. Such a run says nothing about the stream, so it is run again.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    TestMachine machine;
    machine.write_file("hwmon/config.json", R"({"call_log":"calls.log"})");
    auto run = invoke({"--wait-events", "1000", "start_privileged_helper", R"({"reason":"e2e"})",
                       "get_privileged_helper_status", "{}", "start_wmi_event_listener", "{}", "stop_privileged_helper",
                       "{}", "start_privileged_helper", R"({"reason":"e2e"})", "get_privileged_helper_status", "{}",
                       "start_wmi_event_listener", "{}"});
    ASSERT_EQ(run.answers.size(), 7u) << run.err;
    ASSERT_EQ(run.answers[2], (json{{"ok", true}}));
    if (run.answers[5] != json{{"ok", {{"status", "ready"}, {"error_code", nullptr}, {"message", nullptr}}}}) {
      std::printf("attempt %d: the new helper did not come up (%s)\n", attempt, run.answers[5].dump().c_str());
      continue;
    }
    EXPECT_EQ(run.answers[6], (json{{"ok", true}}));
    // The second start found the first stream ended and asked the new helper for its
    // listener, whose start event then reached the page.
    std::ifstream log(machine.root() / "hwmon" / "calls.log");
    std::size_t listener_starts = 0;
    for (std::string line; std::getline(log, line);) listener_starts += line == "StartWmiEventListener begin";
    EXPECT_EQ(listener_starts, 2u);
    ASSERT_FALSE(run.events.empty());
    EXPECT_EQ(run.events.back(), wmi_event(kStarted)) << json(run.events).dump();
    return;
  }
  FAIL() << "in three runs the new helper never came up after the old one was stopped";
}

// The listener asked for straight after the start, before the new helper has made its pipe:
// both its stream and its request wait for the pipe within the retry window. Run back to
// back, since how far the helper has got differs from run to run.
TEST(WmiEventsEndToEnd, AListenerStartedRightAfterTheHelperStartSubscribes) {
  for (int run_number = 1; run_number <= 3; ++run_number) {
    SCOPED_TRACE("run " + std::to_string(run_number));
    TestMachine machine;
    auto run = invoke({"--wait-events", "500", "start_privileged_helper", R"({"reason":"e2e"})",
                       "start_wmi_event_listener", "{}"});
    ASSERT_EQ(run.answers.size(), 2u) << run.err;
    EXPECT_EQ(run.answers[0], (json{{"ok", {{"status", "starting"}, {"error_code", nullptr}, {"message", nullptr}}}}));
    EXPECT_EQ(run.answers[1], (json{{"ok", true}})) << run.err;
    EXPECT_EQ(run.events, std::vector<json>{wmi_event(kStarted)}) << run.err;
  }
}

TEST(WmiEventsEndToEnd, WithoutHelperTheCommandsAnswerNotRunning) {
  TestMachine machine;
  auto run = invoke({"--wait-events", "300", "start_wmi_event_listener", "{}", "get_key_status", "{}",
                     "start_key_monitor", "{}", "stop_key_monitor", "{}"});
  const json not_running = {{"err", "PRIVILEGED_HELPER_NOT_RUNNING: MyKestrix service is not running"}};
  EXPECT_EQ(run.answers, (std::vector<json>{not_running, not_running, not_running, not_running})) << run.err;
  EXPECT_EQ(run.events, std::vector<json>{wmi_event({{"type", "KEY_MONITOR_ERROR"},
                                                     {"data", nullptr},
                                                     {"message", "Key monitor requires administrator access"},
                                                     {"details", "PRIVILEGED_HELPER_NOT_RUNNING"}})});
}

}  // namespace
}  // namespace mykestrix::test
