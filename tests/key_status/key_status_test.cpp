// Lock-key status: reading the helper's replies, the one-off command, and the monitor's
// poll task against a scripted helper on the real pipe layer.
#include <gtest/gtest.h>

#include <thread>

#include "json/reader.h"
#include "platform/shell/task_runtime.h"
#include "tests/wmi_events/event_recorder.h"
#include "tests/wmi_events/log_capture.h"
#include "tests/wmi_events/scripted_helper.h"
#include "wmi/events/key_status.h"

namespace mykestrix::wmi {
namespace {

using namespace std::chrono_literals;
using test::ScriptedHelper;
namespace response = privileged::response;

privileged::PrivilegedResponse json_reply(std::string_view text) {
  auto value = json::parse_value(text);
  if (!value) throw std::runtime_error(value.error().to_string());
  return response::Json{*value};
}

std::string key_line(bool caps, bool num, const std::string& stamp) {
  return nlohmann::json{{"type", "json"}, {"value", {{"caps_lock", caps}, {"num_lock", num}, {"timestamp", stamp}}}}
      .dump();
}

TEST(ParseKeyStatus, RepliesAndTheirTexts) {
  struct Case {
    std::string name;
    privileged::PrivilegedResponse reply;
    std::expected<KeyStatusPayload, std::string> result;
  };
  const std::string bad = "invalid MyKestrix service JSON response: ";
  const std::vector<Case> cases{
      {"object", json_reply(R"({"caps_lock":true,"num_lock":false,"timestamp":"t1","extra":[1]})"),
       KeyStatusPayload{true, false, "t1"}},
      {"array", json_reply(R"([false,true,"t2"])"), KeyStatusPayload{false, true, "t2"}},
      {"missing timestamp", json_reply(R"({"caps_lock":true,"num_lock":false})"),
       std::unexpected(bad + "missing field `timestamp`")},
      {"missing caps", json_reply(R"({"num_lock":false,"timestamp":""})"),
       std::unexpected(bad + "missing field `caps_lock`")},
      {"flag as text", json_reply(R"({"caps_lock":"yes","num_lock":false,"timestamp":""})"),
       std::unexpected(bad + "invalid type: string \"yes\", expected a boolean")},
      {"stamp as number", json_reply(R"({"caps_lock":true,"num_lock":false,"timestamp":5})"),
       std::unexpected(bad + "invalid type: integer `5`, expected a string")},
      {"not an object", json_reply("5"),
       std::unexpected(bad + "invalid type: integer `5`, expected struct KeyStatusPayload")},
      {"null", json_reply("null"), std::unexpected(bad + "invalid type: null, expected struct KeyStatusPayload")},
      {"short array", json_reply("[true,false]"),
       std::unexpected(bad + "invalid length 2, expected struct KeyStatusPayload with 3 elements")},
      {"long array", json_reply(R"([true,false,"t",1])"),
       std::unexpected(bad + "invalid length 4, expected fewer elements in array")},
      {"error reply", response::Error{"PRIVILEGED_OPERATION_FAILED", "failed to parse key status: EOF"},
       std::unexpected(std::string("PRIVILEGED_OPERATION_FAILED: failed to parse key status: EOF"))},
      {"ok reply", response::Ok{}, std::unexpected(std::string("unexpected MyKestrix service response: Ok"))},
      {"bool reply", response::Bool{true},
       std::unexpected(std::string("unexpected MyKestrix service response: Bool { value: true }"))},
      {"text reply", response::Text{"{}"},
       std::unexpected(std::string("unexpected MyKestrix service response: Text { value: \"{}\" }"))},
  };
  for (const auto& c : cases) EXPECT_EQ(test::as_text(parse_key_status(c.reply)), c.result) << c.name;
}

TEST(KeyStatusJson, KeysInOrder) {
  EXPECT_EQ(key_status_json(KeyStatusPayload{true, false, "2026-12-21T05:01:02.345Z"}).dump(),
            R"({"caps_lock":true,"num_lock":false,"timestamp":"2026-12-21T05:01:02.345Z"})");
}

class KeyMonitor : public ::testing::Test {
 protected:
  void SetUp() override { runtime_ = shell::make_task_runtime(2, 2); }
  void TearDown() override {
    ScriptedHelper idle;
    (void)stop_key_monitor(*idle.manager());
    // A poll task caught in a request when its test's helper went away sees the stop only
    // once the client's open retries (10 s) have given up.
    EXPECT_TRUE(wait_tasks(0, 15s)) << "a poll task outlived its test";
    runtime_->shutdown();
  }
  bool wait_tasks(std::size_t n, std::chrono::milliseconds timeout = 3s) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (key_poll_tasks() != n && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
    return key_poll_tasks() == n;
  }
  std::unique_ptr<shell::CommandTaskRuntime> runtime_;
};

TEST_F(KeyMonitor, GetKeyStatusAnswersThePayloadOrTheText) {
  ScriptedHelper helper;
  EXPECT_EQ(test::as_text(get_key_status(*helper.manager())),
            std::unexpected(std::string("PRIVILEGED_HELPER_NOT_RUNNING: MyKestrix service is not running")));
  helper.start_session();
  helper.reply("get_key_status",
               {key_line(true, true, "t1"), R"({"type":"json","value":{"caps_lock":true,"num_lock":true}})"});
  EXPECT_EQ(test::as_text(get_key_status(*helper.manager())), (KeyStatusPayload{true, true, "t1"}));
  EXPECT_EQ(test::as_text(get_key_status(*helper.manager())),
            std::unexpected(std::string("invalid MyKestrix service JSON response: missing field `timestamp`")));
}

TEST_F(KeyMonitor, StartWithoutSessionAnswersTheTextAndSendsKeyMonitorError) {
  ScriptedHelper helper;
  test::EventRecorder events;
  auto started = start_key_monitor(helper.manager(), events.sink(), *runtime_);
  EXPECT_EQ(test::as_text(started),
            std::unexpected(std::string("PRIVILEGED_HELPER_NOT_RUNNING: MyKestrix service is not running")));
  ASSERT_FALSE(started);
  ASSERT_NE(started.error().coded(), nullptr) << "the helper link's coded error reaches the command";
  EXPECT_EQ(started.error().coded()->code, "PRIVILEGED_HELPER_NOT_RUNNING");
  EXPECT_EQ(events.events(), std::vector<WmiEvent>{key_monitor_error_event("PRIVILEGED_HELPER_NOT_RUNNING")});
  EXPECT_EQ(
      write_wmi_event(events.events()[0]),
      R"({"type":"KEY_MONITOR_ERROR","data":null,"message":"Key monitor requires administrator access","details":"PRIVILEGED_HELPER_NOT_RUNNING"})");
  EXPECT_FALSE(key_monitor_active());
  EXPECT_EQ(key_poll_tasks(), 0u);
}

TEST_F(KeyMonitor, StartRefusedByTheHelperStaysIdleWithoutEvent) {
  ScriptedHelper helper;
  helper.start_session();
  helper.reply("start_key_monitor", {test::error_line("PRIVILEGED_OPERATION_FAILED", "no library")});
  test::EventRecorder events;
  EXPECT_EQ(test::as_text(start_key_monitor(helper.manager(), events.sink(), *runtime_)),
            std::unexpected(std::string("PRIVILEGED_OPERATION_FAILED: no library")));
  helper.reply("start_key_monitor", {test::text_line("x")});
  EXPECT_EQ(test::as_text(start_key_monitor(helper.manager(), events.sink(), *runtime_)),
            std::unexpected(std::string("unexpected MyKestrix service response: Text { value: \"x\" }")));
  EXPECT_TRUE(events.events().empty());
  EXPECT_FALSE(key_monitor_active());
  EXPECT_EQ(helper.count("get_key_status"), 0u);
}

TEST_F(KeyMonitor, OnlyChangesAfterTheFirstReadingAreSentAcrossFailedCycles) {
  test::LogCapture log;
  ScriptedHelper helper;
  helper.start_session();
  // The helper answers the start with false: the polling starts all the same.
  helper.reply("start_key_monitor", {test::bool_line(false)});
  helper.reply("get_key_status", {key_line(false, true, "t1"), key_line(false, true, "t2"),
                                  test::error_line("PRIVILEGED_OPERATION_FAILED", "read failed"), R"({"type":"ok"})",
                                  key_line(true, true, "t3"), key_line(true, true, "t4")});
  test::EventRecorder events;
  ASSERT_TRUE(start_key_monitor(helper.manager(), events.sink(), *runtime_));
  EXPECT_TRUE(key_monitor_active());
  ASSERT_TRUE(helper.wait_for_requests("get_key_status", 9, 5s));
  EXPECT_EQ(events.events(), std::vector<WmiEvent>{key_status_event(true, true)});
  constexpr std::string_view target = "mykestrix_lib::wmi::event_listener";
  EXPECT_EQ(log.count(target, "WARN", "Key status polling failed: PRIVILEGED_OPERATION_FAILED: read failed"), 1u);
  EXPECT_EQ(log.count(target, "WARN", "Key status polling failed: unexpected MyKestrix service response: Ok"), 1u);

  // A start while polling sends nothing.
  const auto starts = helper.count("start_key_monitor");
  EXPECT_TRUE(start_key_monitor(helper.manager(), events.sink(), *runtime_));
  EXPECT_EQ(helper.count("start_key_monitor"), starts);
  EXPECT_EQ(key_poll_tasks(), 1u);
}

TEST_F(KeyMonitor, StopFollowedAtOnceByStartLeavesOnePollTask) {
  ScriptedHelper helper;
  helper.start_session();
  helper.reply("get_key_status", {key_line(false, false, "t")});
  test::EventRecorder events;
  for (int round = 0; round < 5; ++round) {
    ASSERT_TRUE(start_key_monitor(helper.manager(), events.sink(), *runtime_));
    ASSERT_TRUE(stop_key_monitor(*helper.manager()));
  }
  ASSERT_TRUE(start_key_monitor(helper.manager(), events.sink(), *runtime_));
  EXPECT_TRUE(wait_tasks(1)) << key_poll_tasks() << " poll tasks run";
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(key_poll_tasks(), 1u);
}

TEST_F(KeyMonitor, StopAnswersAndEndsThePolling) {
  struct Case {
    std::string reply;
    std::expected<void, std::string> answer;
  };
  const std::vector<Case> cases{
      {test::ok_line(), {}},
      {test::bool_line(false), {}},
      {test::error_line("PRIVILEGED_OPERATION_FAILED", "key monitor stop timed out after 1000 ms"),
       std::unexpected(std::string("PRIVILEGED_OPERATION_FAILED: key monitor stop timed out after 1000 ms"))},
  };
  for (const auto& c : cases) {
    ScriptedHelper helper;
    helper.start_session();
    helper.reply("get_key_status", {key_line(false, false, "t")});
    helper.reply("stop_key_monitor", {c.reply});
    test::EventRecorder events;
    ASSERT_TRUE(start_key_monitor(helper.manager(), events.sink(), *runtime_));
    ASSERT_TRUE(helper.wait_for_requests("get_key_status", 1, 3s));
    EXPECT_EQ(test::as_text(stop_key_monitor(*helper.manager())), c.answer) << c.reply;
    EXPECT_FALSE(key_monitor_active());
    EXPECT_TRUE(wait_tasks(0));
  }
}

TEST_F(KeyMonitor, ForgottenSessionEndsThePollingAndAFreshStartSkipsItsFirstReading) {
  test::LogCapture log;
  ScriptedHelper helper;
  helper.start_session();
  helper.reply("get_key_status", {key_line(true, false, "t")});
  test::EventRecorder events;
  ASSERT_TRUE(start_key_monitor(helper.manager(), events.sink(), *runtime_));
  ASSERT_TRUE(helper.wait_for_requests("get_key_status", 2, 3s));
  helper.manager()->shutdown();  // the session is forgotten
  EXPECT_TRUE(wait_tasks(0));
  EXPECT_FALSE(key_monitor_active());
  EXPECT_EQ(log.count("mykestrix_lib::wmi::event_listener", "WARN",
                      R"(Key status polling disconnected: PrivilegedError { code: "PRIVILEGED_HELPER_NOT_RUNNING", )"
                      R"(message: "MyKestrix service is not running" })"),
            1u);

  helper.start_session();
  helper.reply("get_key_status", {key_line(false, false, "t")});
  ASSERT_TRUE(start_key_monitor(helper.manager(), events.sink(), *runtime_));
  ASSERT_TRUE(helper.wait_for_requests("get_key_status", helper.count("get_key_status") + 3, 3s));
  EXPECT_TRUE(events.events().empty()) << "a fresh task compared its first reading with an old one";
}

}  // namespace
}  // namespace mykestrix::wmi
