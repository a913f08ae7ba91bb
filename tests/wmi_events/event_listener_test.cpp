// The WMI event stream against a scripted helper on the real pipe layer: the subscription,
// the start and stop requests, the lines of the stream, and the listener's state.
#include <gtest/gtest.h>

#include <thread>

#include "tests/wmi_events/event_recorder.h"
#include "tests/wmi_events/log_capture.h"
#include "tests/wmi_events/scripted_helper.h"
#include "wmi/events/event_listener.h"

namespace mykestrix::wmi {
namespace {

using namespace std::chrono_literals;
using test::ScriptedHelper;

constexpr std::string_view kStreamTarget = "mykestrix_lib::privileged::client";
constexpr std::string_view kListenerTarget = "mykestrix_lib::wmi::event_listener";

const std::string kPowerEvent = R"({"type":"WMI_EVENT","data":[1,2],"message":"Power mode changed","details":null})";
const WmiEvent kPower{.type = "WMI_EVENT", .data = std::vector<std::int32_t>{1, 2}, .message = "Power mode changed"};

// A stream handler: writes `lines`, then keeps the connection until the application
// closes it (or the test releases it, or the helper ends), as the helper's stream does.
ScriptedHelper::Handler stream(std::vector<std::string> lines, bool hold = true) {
  return [lines = std::move(lines), hold](platform::PipeConnection& pipe, ScriptedHelper& helper) {
    for (const auto& line : lines) {
      if (!pipe.write_all(line + "\n")) return;
    }
    if (!hold) return;
    pipe.set_read_timeout(50ms);
    char byte = 0;
    while (!helper.stopping()) {
      auto got = pipe.read(&byte, 1);
      if (!got && got.error().code != platform::ERROR_SEM_TIMEOUT) return;  // the other side closed
    }
  };
}

class WmiEventStream : public ::testing::Test {
 protected:
  void TearDown() override {
    close_wmi_event_stream();
    for (int i = 0; i < 200 && wmi_stream_running(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(wmi_stream_running()) << "a stream thread outlived its test";
    EXPECT_FALSE(wmi_listener_active());
  }

  // A started listener whose stream stays open with `lines` written after the ack.
  void start_listening(ScriptedHelper& helper, test::EventRecorder& events, std::vector<std::string> lines = {}) {
    lines.insert(lines.begin(), test::ok_line());
    helper.on("subscribe_wmi_events", stream(std::move(lines)));
    helper.reply("start_wmi_event_listener", {test::bool_line(true)});
    auto started = start_wmi_event_listener(helper.manager(), events.sink());
    ASSERT_TRUE(started) << started.error().to_string();
    ASSERT_TRUE(*started);
  }
};

TEST_F(WmiEventStream, StartWithoutSessionAnswersNotRunningAndOpensNothing) {
  ScriptedHelper helper;
  test::EventRecorder events;
  auto started = start_wmi_event_listener(helper.manager(), events.sink());
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().to_string(), "PRIVILEGED_HELPER_NOT_RUNNING: MyKestrix service is not running");
  EXPECT_FALSE(wmi_stream_running());
  EXPECT_TRUE(helper.requests().empty());
  EXPECT_TRUE(events.events().empty());
}

TEST_F(WmiEventStream, FailedSubscriptionsAnswerUnavailableAndSendNoStart) {
  struct Case {
    std::string name;
    ScriptedHelper::Handler subscribe;
    std::string why;
  };
  const std::vector<Case> cases{
      {"error reply", stream({test::error_line("PRIVILEGED_OPERATION_FAILED", "no event source")}, false),
       "PRIVILEGED_OPERATION_FAILED: no event source"},
      {"closed at once", stream({}, false), "WMI event stream closed before subscription acknowledgement"},
      {"bool reply", stream({test::bool_line(true)}, false),
       "unexpected WMI event subscription response: Bool { value: true }"},
      {"text reply", stream({test::text_line("hi")}, false),
       "unexpected WMI event subscription response: Text { value: \"hi\" }"},
      {"not a reply", stream({"{\"type\":\"maybe\"}"}, false),
       "unknown variant `maybe`, expected one of `ok`, `bool`, `text`, `json`, `error` at line 1 column 15"},
      {"blank line", stream({""}, false), "EOF while parsing a value at line 1 column 0"},
      {"invalid UTF-8", stream({"{\"type\":\"ok\xff\"}"}, false), "stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHelper helper;
    helper.start_session();
    helper.on("subscribe_wmi_events", c.subscribe);
    test::EventRecorder events;
    auto started = start_wmi_event_listener(helper.manager(), events.sink());
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().to_string(),
              "PRIVILEGED_HELPER_UNAVAILABLE: failed to subscribe to WMI events: " + c.why);
    EXPECT_EQ(helper.count("start_wmi_event_listener"), 0u);
    EXPECT_FALSE(wmi_listener_active());
    EXPECT_TRUE(events.events().empty());
  }
}

TEST_F(WmiEventStream, PipeThatCannotBeOpenedAnswersTheSystemError) {
  test::LogCapture log;
  ScriptedHelper helper;
  helper.start_session();
  helper.stop_server();
  test::EventRecorder events;
  // The absent pipe is tried again until shortly before the start stops waiting; the last
  // failure is the answer.
  auto started = start_wmi_event_listener(helper.manager(), events.sink(), {.subscribe_timeout = 2s});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().to_string(), "PRIVILEGED_HELPER_UNAVAILABLE: failed to subscribe to WMI events: " +
                                             platform::sys_error(platform::ERROR_FILE_NOT_FOUND).display());
  // The stream thread answers the start first, then logs.
  EXPECT_TRUE(
      log.wait_for(kStreamTarget, "WARN",
                   "WMI event stream disconnected: " + platform::sys_error(platform::ERROR_FILE_NOT_FOUND).display()));
}

TEST_F(WmiEventStream, LateAcknowledgementTimesOutAndTheStreamEndsRightAfterIt) {
  ScriptedHelper helper;
  helper.start_session();
  helper.on("subscribe_wmi_events", [](platform::PipeConnection& pipe, ScriptedHelper& h) {
    h.wait_released();
    (void)pipe.write_all(test::ok_line() + "\n");
    stream({})(pipe, h);
  });
  test::EventRecorder events;
  auto started = start_wmi_event_listener(helper.manager(), events.sink(), StartOptions{300ms});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().to_string(),
            "PRIVILEGED_HELPER_UNAVAILABLE: timed out subscribing to WMI events: timed out waiting on channel");
  helper.release();
  EXPECT_TRUE(helper.wait_connections(0, 3s)) << "the stream kept its connection after a start that gave up";
  EXPECT_EQ(helper.count("start_wmi_event_listener"), 0u);
}

TEST_F(WmiEventStream, SessionForgottenWhileSubscribingClosesTheChannelUnanswered) {
  ScriptedHelper helper;
  helper.start_session();
  helper.on("subscribe_wmi_events", [](platform::PipeConnection& pipe, ScriptedHelper& h) {
    stream({})(pipe, h);  // never acknowledges
  });
  std::thread forget([&] {
    ASSERT_TRUE(helper.wait_for_requests("subscribe_wmi_events", 1, 3s));
    helper.manager()->clear_session(helper.manager()->session()->pipe_name);
  });
  test::EventRecorder events;
  auto started = start_wmi_event_listener(helper.manager(), events.sink());
  forget.join();
  ASSERT_FALSE(started);
  EXPECT_EQ(
      started.error().to_string(),
      "PRIVILEGED_HELPER_UNAVAILABLE: timed out subscribing to WMI events: channel is empty and sending half is closed");
  EXPECT_TRUE(helper.wait_connections(0, 3s));
}

TEST_F(WmiEventStream, StartRequestOutcomes) {
  struct Case {
    std::string name;
    std::vector<std::string> start_replies;
    std::expected<bool, std::string> answer;
  };
  const std::vector<Case> cases{
      {"false", {test::bool_line(false)}, false},
      {"error reply",
       {test::error_line("PRIVILEGED_OPERATION_FAILED", "listener refused")},
       std::unexpected(std::string("PRIVILEGED_OPERATION_FAILED: listener refused"))},
      {"text reply",
       {test::text_line("x")},
       std::unexpected(std::string("unexpected MyKestrix service response: Text { value: \"x\" }"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHelper helper;
    helper.start_session();
    helper.on("subscribe_wmi_events", stream({test::ok_line()}));
    helper.reply("start_wmi_event_listener", c.start_replies);
    test::EventRecorder events;
    auto started = start_wmi_event_listener(helper.manager(), events.sink());
    EXPECT_EQ(test::as_text(started), c.answer);
    EXPECT_FALSE(wmi_listener_active());
    // The stream's flag was cleared: it lets go of its connection without any line.
    EXPECT_TRUE(helper.wait_connections(0, 3s));
    EXPECT_TRUE(events.events().empty());
  }
}

TEST_F(WmiEventStream, StartRequestTheClientCannotCarrySendsWmiError) {
  ScriptedHelper helper;
  helper.start_session();
  helper.on("subscribe_wmi_events", stream({test::ok_line()}));
  helper.on("start_wmi_event_listener", [](platform::PipeConnection&, ScriptedHelper&) {});  // closes unanswered
  test::EventRecorder events;
  auto started = start_wmi_event_listener(helper.manager(), events.sink());
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().to_string().rfind("PRIVILEGED_HELPER_STARTING: MyKestrix service request failed: ", 0), 0u)
      << started.error().to_string();
  ASSERT_EQ(events.events().size(), 1u);
  EXPECT_EQ(events.events()[0], wmi_error_event("PRIVILEGED_HELPER_STARTING"));
  EXPECT_FALSE(wmi_listener_active());
  EXPECT_TRUE(helper.wait_connections(0, 3s));
}

TEST_F(WmiEventStream, EventsReachTheSinkKeepAlivesAndBadEventsDoNot) {
  test::LogCapture log;
  ScriptedHelper helper;
  helper.start_session();
  test::EventRecorder events;
  const std::string unknown = R"({"type":"TOUCHPAD","message":"on"})";
  start_listening(helper, events,
                  {test::ok_line(), test::text_line(kPowerEvent), test::text_line(unknown),
                   test::text_line(R"({"type":"WMI_EVENT","data":[3000000000]})"), test::text_line("not json"),
                   test::text_line(R"({"type":"WMI_EVENT","data":[3]})")});
  ASSERT_TRUE(events.wait_count(3));
  std::this_thread::sleep_for(100ms);
  const std::vector<WmiEvent> expected{kPower, WmiEvent{.type = "TOUCHPAD", .message = "on"},
                                       WmiEvent{.type = "WMI_EVENT", .data = std::vector<std::int32_t>{3}}};
  EXPECT_EQ(events.events(), expected);
  EXPECT_TRUE(wmi_listener_active());
  EXPECT_EQ(
      log.count(kListenerTarget, "WARN",
                "Failed to parse WMI event: invalid value: integer `3000000000`, expected i32 at line 1 column 38"),
      1u);
  EXPECT_EQ(log.count(kListenerTarget, "WARN", "Failed to parse WMI event: expected ident at line 1 column 2"), 1u);
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.find("disconnected"), std::string::npos) << line;
  }
  EXPECT_EQ(helper.requests(), (std::vector<std::string>{"subscribe_wmi_events", "start_wmi_event_listener"}));
}

TEST_F(WmiEventStream, StartWhileActiveAnswersTrueAndSendsNothing) {
  ScriptedHelper helper;
  helper.start_session();
  test::EventRecorder events;
  start_listening(helper, events);
  const auto before = helper.requests();
  auto again = start_wmi_event_listener(helper.manager(), events.sink());
  ASSERT_TRUE(again);
  EXPECT_TRUE(*again);
  EXPECT_EQ(helper.requests(), before);
  EXPECT_TRUE(helper.wait_connections(1, 1s)) << "only the stream stays open";
}

TEST_F(WmiEventStream, LinesThatEndTheStreamDeliverNothingAfterThem) {
  struct Ender {
    std::string name, line, warning;
  };
  const std::vector<Ender> enders{
      {"blank line", "", "EOF while parsing a value at line 1 column 0"},
      {"error reply", test::error_line("PRIVILEGED_OPERATION_FAILED", "source closed"),
       "PRIVILEGED_OPERATION_FAILED: source closed"},
      {"bool reply", test::bool_line(true), "unexpected WMI event stream response: Bool { value: true }"},
      {"json reply", R"({"type":"json","value":{"a":1}})",
       R"(unexpected WMI event stream response: Json { value: Object {"a": Number(1)} })"},
      {"not a reply", "[]", "missing field `type` at line 1 column 2"},
      {"invalid UTF-8", "\xc3(", "stream did not contain valid UTF-8"},
  };
  for (const auto& [name, ender, warning] : enders) {
    SCOPED_TRACE(name);
    test::LogCapture log;
    ScriptedHelper helper;
    helper.start_session();
    test::EventRecorder events;
    start_listening(helper, events, {test::text_line(kPowerEvent), ender, test::text_line(kPowerEvent)});
    EXPECT_TRUE(helper.wait_connections(0, 3s)) << "the stream did not end";
    EXPECT_EQ(events.events(), std::vector<WmiEvent>{kPower});
    EXPECT_TRUE(log.wait_for(kStreamTarget, "WARN", "WMI event stream disconnected: " + warning));
    // The ended stream no longer counts as a listener: a new start subscribes again.
    for (int i = 0; i < 100 && wmi_listener_active(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(wmi_listener_active());
  }
}

TEST_F(WmiEventStream, AfterTheHelperEndsTheStreamAStartSubscribesAgain) {
  ScriptedHelper helper;
  helper.start_session();
  test::EventRecorder events;
  helper.on("subscribe_wmi_events", stream({test::ok_line(), test::text_line(kPowerEvent)}, false));
  helper.reply("start_wmi_event_listener", {test::bool_line(true)});
  ASSERT_EQ(start_wmi_event_listener(helper.manager(), events.sink()), true);
  ASSERT_TRUE(events.wait_count(1));
  for (int i = 0; i < 200 && (wmi_listener_active() || wmi_stream_running()); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(wmi_listener_active());

  helper.on("subscribe_wmi_events", stream({test::ok_line(), test::text_line(kPowerEvent)}));
  ASSERT_EQ(start_wmi_event_listener(helper.manager(), events.sink()), true);
  ASSERT_TRUE(events.wait_count(2));
  EXPECT_EQ(helper.count("subscribe_wmi_events"), 2u);
  EXPECT_EQ(helper.count("start_wmi_event_listener"), 2u);
}

TEST_F(WmiEventStream, StopEndsTheStreamAsksTheHelperAndSendsClose) {
  ScriptedHelper helper;
  helper.start_session();
  test::EventRecorder events;
  start_listening(helper, events);
  ASSERT_TRUE(helper.wait_connections(1, 1s));
  auto stopped = stop_wmi_event_listener(*helper.manager(), events.sink());
  EXPECT_TRUE(stopped) << stopped.error().to_string();
  EXPECT_EQ(helper.count("stop_wmi_event_listener"), 1u);
  EXPECT_EQ(events.events(), std::vector<WmiEvent>{wmi_close_event()});
  EXPECT_TRUE(helper.wait_connections(0, 3s)) << "the stream kept its connection after a stop";
  EXPECT_FALSE(wmi_listener_active());
}

TEST_F(WmiEventStream, StopOutcomesAlwaysSendClose) {
  struct Case {
    std::string name;
    bool session;
    std::vector<std::string> replies;
    std::expected<void, std::string> answer;
  };
  const std::vector<Case> cases{
      {"ok without a start", true, {test::ok_line()}, {}},
      {"bool false", true, {test::bool_line(false)}, {}},
      {"error reply",
       true,
       {test::error_line("PRIVILEGED_OPERATION_FAILED", "WMI event listener stop timed out after 1000 ms")},
       std::unexpected(std::string("PRIVILEGED_OPERATION_FAILED: WMI event listener stop timed out after 1000 ms"))},
      {"text reply",
       true,
       {test::text_line("done")},
       std::unexpected(std::string("unexpected MyKestrix service response: Text { value: \"done\" }"))},
      {"no session",
       false,
       {},
       std::unexpected(std::string("PRIVILEGED_HELPER_NOT_RUNNING: MyKestrix service is not running"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHelper helper;
    if (c.session) helper.start_session();
    if (!c.replies.empty()) helper.reply("stop_wmi_event_listener", c.replies);
    test::EventRecorder events;
    EXPECT_EQ(test::as_text(stop_wmi_event_listener(*helper.manager(), events.sink())), c.answer);
    EXPECT_EQ(events.events(), std::vector<WmiEvent>{wmi_close_event()});
    EXPECT_EQ(helper.count("stop_wmi_event_listener"), c.session ? 1u : 0u);
  }
}

TEST_F(WmiEventStream, CloseForHelperShutdownLetsGoOfTheConnectionWithoutRequests) {
  ScriptedHelper helper;
  helper.start_session();
  test::EventRecorder events;
  start_listening(helper, events);
  const auto before = helper.requests();
  EXPECT_TRUE(close_wmi_event_stream());
  EXPECT_TRUE(helper.wait_connections(0, 1s));
  EXPECT_FALSE(wmi_listener_active());
  EXPECT_EQ(helper.requests(), before);
  EXPECT_TRUE(events.events().empty());
}

TEST_F(WmiEventStream, StoppingTheHelperClosesTheStreamFromThisSide) {
  ScriptedHelper helper;
  helper.start_session();
  test::EventRecorder events;
  start_listening(helper, events);
  // The helper here keeps its stream open through a shutdown request; only this side can end it.
  helper.manager()->shutdown();
  EXPECT_TRUE(helper.wait_connections(0, 1s)) << "the stream kept the stopped helper's connection";
  for (int i = 0; i < 100 && wmi_listener_active(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(wmi_listener_active());
  EXPECT_EQ(helper.count("shutdown"), 1u);
}

TEST_F(WmiEventStream, LongEventLinesArriveWhole) {
  ScriptedHelper helper;
  helper.start_session();
  test::EventRecorder events;
  const std::string message(100000, 'w');
  start_listening(helper, events,
                  {test::text_line(nlohmann::json{{"type", "WMI_EVENT"}, {"message", message}}.dump())});
  ASSERT_TRUE(events.wait_count(1));
  EXPECT_EQ(events.events()[0].message, message);
}

}  // namespace
}  // namespace mykestrix::wmi
