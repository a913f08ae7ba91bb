// PrivilegedHelperManager against the scripted fake helper, started for real through the
// elevation facility and reached over the real pipe layer.
#include <algorithm>
#include <chrono>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "platform/pipe.h"
#include "platform/process.h"
#include "privileged/client/manager.h"
#include "tests/privileged_client/helper_rig.h"
#include "tests/support/test_machine.h"

namespace mykestrix::privileged {
namespace {

using test::HelperRig;
using State = PrivilegedHelperState;
using namespace std::chrono_literals;

bool wait_for_launches(const HelperRig& rig, std::size_t n) {
  for (int i = 0; i < 300 && rig.launches().size() < n; ++i) std::this_thread::sleep_for(10ms);
  return rig.launches().size() == n;
}

bool wait_for_pipe(const PrivilegedHelperManager& m) {
  auto s = m.session();
  if (!s) return false;
  for (int i = 0; i < 300; ++i) {
    if (platform::pipe_exists(s->pipe_name)) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

nlohmann::json replies(const std::string& type, nlohmann::json lines) {
  return {{"replies", {{type, std::move(lines)}}}};
}

TEST(PrivilegedHelperManager, WithoutSessionStatusIsStoppedAndRequestsFailAtOnce) {
  HelperRig rig;
  PrivilegedHelperManager m(rig.options());
  EXPECT_EQ(m.status(), PrivilegedHelperStatus::of(State::Stopped));
  auto r = m.request(request::FlushDns{});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "PRIVILEGED_HELPER_NOT_RUNNING: MyKestrix service is not running");
  EXPECT_TRUE(rig.log().empty());
  EXPECT_EQ(serialize_privileged_helper_status(m.status()).dump(),
            R"({"status":"stopped","error_code":null,"message":null})");
}

TEST(PrivilegedHelperManager, StartLaunchesHelperWithFreshPipeAndTokenThenPingIsReady) {
  HelperRig rig;
  PrivilegedHelperManager m(rig.options());
  auto first = m.start("test");
  ASSERT_TRUE(first) << first.error().to_string();
  EXPECT_EQ(*first, PrivilegedHelperStatus::of(State::Starting));
  ASSERT_TRUE(wait_for_pipe(m));
  EXPECT_EQ(m.status(), PrivilegedHelperStatus::of(State::Ready));

  auto launches = rig.launches();
  ASSERT_EQ(launches.size(), 1u);
  const auto& argv = launches[0];
  ASSERT_EQ(argv.size(), 8u);
  const std::string pid = std::to_string(platform::current_process_id());
  const std::string uuid = "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}";
  EXPECT_EQ(argv[0], "--pipe");
  EXPECT_TRUE(std::regex_match(argv[1], std::regex("mykestrix-" + pid + "-" + uuid))) << argv[1];
  EXPECT_EQ(argv[2], "--token");
  EXPECT_TRUE(std::regex_match(argv[3], std::regex(uuid))) << argv[3];
  EXPECT_EQ(argv[4], "--parent-pid");
  EXPECT_EQ(argv[5], pid);
  EXPECT_EQ(argv[6], "--hwmon-dir");
  EXPECT_EQ(argv[7], rig.hwmon_dir().string());
  EXPECT_EQ(m.session()->token, argv[3]);

  auto second = m.start("again");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->status, State::Ready);
  EXPECT_EQ(rig.launches().size(), 1u) << "a live helper is not launched twice";
  const auto types = rig.request_types();
  EXPECT_NE(std::find(types.begin(), types.end(), "ping"), types.end()) << "Ready without a ping";
  for (const auto& l : rig.log()) {
    if (l.contains("token_ok")) {
      EXPECT_TRUE(l["token_ok"].get<bool>());
    }
  }

  const std::uint32_t helper = m.session()->helper_pid;
  EXPECT_EQ(m.shutdown(), PrivilegedHelperStatus::of(State::Stopped));
  EXPECT_EQ(rig.request_types().back(), "shutdown");
  EXPECT_TRUE(test::wait_process_gone(helper, 3000));
  EXPECT_EQ(m.status(), PrivilegedHelperStatus::of(State::Stopped));
  EXPECT_FALSE(m.session());
}

TEST(PrivilegedHelperManager, EachStartMakesNewPipeNameAndToken) {
  HelperRig rig;
  PrivilegedHelperManager m(rig.options());
  ASSERT_TRUE(m.start("one"));
  auto a = *m.session();
  m.clear_session("mykestrix-0-older");
  EXPECT_EQ(m.session(), a) << "only the session of that pipe name is forgotten";
  m.shutdown();
  ASSERT_TRUE(m.start("two"));
  auto b = *m.session();
  EXPECT_NE(a.pipe_name, b.pipe_name);
  EXPECT_NE(a.token, b.token);
  m.shutdown();
}

TEST(PrivilegedHelperManager, StatusProbeReadsUnexpectedRepliesAsErrorWithoutRecording) {
  struct Case {
    std::string reply;
    PrivilegedHelperStatus expected;
  };
  const std::vector<Case> cases{
      {R"({"type":"error","code":"X_CODE","message":"broken"})"
       "\n",
       {State::Error, "X_CODE", "broken"}},
      {R"({"type":"text","value":"hi"})"
       "\n",
       {State::Error, "PRIVILEGED_OPERATION_FAILED",
        "Unexpected MyKestrix service status response: Text { value: \"hi\" }"}},
      {"{\"type\":\"ok\"}\r\n", PrivilegedHelperStatus::of(State::Ready)},
  };
  for (const auto& c : cases) {
    HelperRig rig(replies("ping", c.reply));
    PrivilegedHelperManager m(rig.options());
    ASSERT_TRUE(m.start("probe"));
    ASSERT_TRUE(wait_for_pipe(m));
    EXPECT_EQ(m.status(), c.expected) << c.reply;
    EXPECT_EQ(m.last_status(), PrivilegedHelperStatus::of(State::Starting)) << "probe results are not recorded";
    m.shutdown();
  }
}

TEST(PrivilegedHelperManager, BadRepliesFailAtOnceStartingWithinGraceUnavailableAfter) {
  struct Case {
    nlohmann::json reply;  // null: the helper closes without writing
    bool after_grace;
    std::string code;
  };
  const std::vector<Case> cases{
      {"not json\n", false, "PRIVILEGED_HELPER_STARTING"},
      {"not json\n", true, "PRIVILEGED_HELPER_UNAVAILABLE"},
      {nullptr, true, "PRIVILEGED_HELPER_UNAVAILABLE"},
      {{{"hex", "fffe0a"}}, true, "PRIVILEGED_HELPER_UNAVAILABLE"},
  };
  for (const auto& c : cases) {
    platform::ManualClock clock;
    HelperRig rig(replies("flush_dns", c.reply));
    PrivilegedHelperManager m(rig.options(&clock));
    ASSERT_TRUE(m.start("bad replies"));
    ASSERT_TRUE(wait_for_pipe(m));
    if (c.after_grace) clock.advance(START_GRACE + 1s);
    auto r = m.request(request::FlushDns{});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, c.code) << c.reply;
    EXPECT_TRUE(r.error().message.starts_with("MyKestrix service request failed: ")) << r.error().message;
    auto types = rig.request_types();
    EXPECT_EQ(std::count(types.begin(), types.end(), "flush_dns"), 1) << "no retry of " << c.reply;
    if (c.after_grace) {
      EXPECT_FALSE(m.session()) << "the session is dropped";
      EXPECT_EQ(m.last_status()->status, State::Unavailable);
      EXPECT_EQ(m.request(request::FlushDns{}).error().code, "PRIVILEGED_HELPER_NOT_RUNNING");
    } else {
      EXPECT_TRUE(m.session());
      EXPECT_EQ(m.last_status(), PrivilegedHelperStatus::of(State::Starting));
      m.shutdown();
    }
  }
}

TEST(PrivilegedHelperManager, RepliesReachTheCallerUnchanged) {
  HelperRig rig(replies("flush_dns", nlohmann::json::array({"{\"type\":\"text\",\"value\":\"flushed\"}\r\n",
                                                            R"({"type":"error","code":"C","message":"m"})"
                                                            "\n"})));
  PrivilegedHelperManager m(rig.options());
  ASSERT_TRUE(m.start("replies"));
  ASSERT_TRUE(wait_for_pipe(m));
  auto text = m.request(request::FlushDns{});
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, PrivilegedResponse(response::Text{"flushed"}));
  auto error = m.request(request::FlushDns{});
  ASSERT_TRUE(error) << "an error reply is a reply";
  EXPECT_EQ(*error, PrivilegedResponse(response::Error{"C", "m"}));
  m.shutdown();
}

TEST(PrivilegedHelperManager, GoneHelperIsRetriedForTheWindowThenStartingOrUnavailable) {
  for (bool after_grace : {false, true}) {
    platform::ManualClock clock;
    HelperRig rig;
    PrivilegedHelperManager m(rig.options(&clock));
    ASSERT_TRUE(m.start("gone"));
    ASSERT_TRUE(wait_for_pipe(m));
    const auto helper = m.session()->helper_pid;
    ASSERT_TRUE(platform::kill_process(helper));
    ASSERT_TRUE(test::wait_process_gone(helper, 3000));
    if (after_grace) clock.advance(START_GRACE + 1s);
    const auto before = clock.now();
    auto r = m.request(request::GetKeyStatus{});
    ASSERT_FALSE(r);
    EXPECT_GE(clock.now() - before, RETRY_WINDOW) << "retried for the whole window";
    EXPECT_TRUE(m.session()) << "a transient failure keeps the session";
    if (after_grace) {
      EXPECT_EQ(r.error().code, "PRIVILEGED_HELPER_UNAVAILABLE");
      EXPECT_EQ(m.last_status()->status, State::Unavailable);
      EXPECT_EQ(m.last_status()->message, r.error().message);
      EXPECT_EQ(m.status().status, State::Unavailable);
    } else {
      EXPECT_EQ(r.error().code, "PRIVILEGED_HELPER_STARTING");
      EXPECT_EQ(m.last_status(), PrivilegedHelperStatus::of(State::Starting));
      EXPECT_EQ(m.status().status, State::Starting);
    }
    EXPECT_EQ(m.shutdown().status, State::Stopped);
    EXPECT_FALSE(m.session());
  }
}

TEST(PrivilegedHelperManager, PipeThatAppearsLateIsReachedWithinTheWindow) {
  HelperRig rig(nlohmann::json{{"pipe_delay_ms", 700}});
  PrivilegedHelperManager m(rig.options());
  ASSERT_TRUE(m.start("late"));
  auto r = m.request(request::Ping{});
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(*r, PrivilegedResponse(response::Ok{}));
  m.shutdown();
}

TEST(PrivilegedHelperManager, StaleSessionAfterGraceIsDiscardedAndANewHelperLaunched) {
  platform::ManualClock clock;
  HelperRig rig;
  PrivilegedHelperManager m(rig.options(&clock));
  ASSERT_TRUE(m.start("first"));
  ASSERT_TRUE(wait_for_pipe(m));
  auto old = *m.session();
  ASSERT_TRUE(platform::kill_process(old.helper_pid));
  ASSERT_TRUE(test::wait_process_gone(old.helper_pid, 3000));
  clock.advance(START_GRACE + 1s);
  auto again = m.start("second");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, State::Starting);
  EXPECT_TRUE(wait_for_launches(rig, 2));
  EXPECT_NE(m.session()->pipe_name, old.pipe_name);
  m.shutdown();
}

TEST(PrivilegedHelperManager, PipeServedByAnotherProcessNeverGetsTheToken) {
  HelperRig rig;
  auto o = rig.options();
  // The launch works, but the manager is told of another process than the one started.
  o.launcher = [](const platform::ShellExecuteRequest& r) -> std::expected<std::uint32_t, platform::ShellExecuteError> {
    auto pid = platform::shell_execute(r);
    if (!pid) return pid;
    return *pid + 100000;
  };
  PrivilegedHelperManager m(o);
  ASSERT_TRUE(m.start("impostor"));
  ASSERT_TRUE(wait_for_pipe(m));
  const std::uint32_t helper_pid = m.session()->helper_pid;
  auto r = m.request(request::FlushDns{});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, "PRIVILEGED_HELPER_UNAVAILABLE");
  EXPECT_NE(r.error().message.find("not by the MyKestrix service that was started"), std::string::npos)
      << r.error().message;
  for (const auto& l : rig.log()) {
    if (l.contains("line")) {
      EXPECT_EQ(l["line"], "") << "nothing is written to the impostor";
    }
  }
  EXPECT_FALSE(m.session());
  EXPECT_EQ(m.status().status, State::Unavailable);
  (void)platform::kill_process(m.last_status() ? helper_pid - 100000 : 0);
}

TEST(PrivilegedHelperManager, DeclinedElevationIsDeniedAndRecorded) {
  HelperRig rig;
  rig.machine().set_setting("elevation", "denied");
  PrivilegedHelperManager m(rig.options());
  auto r = m.start("denied");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(),
            "PRIVILEGED_HELPER_DENIED: failed to launch MyKestrix service: ShellExecuteW failed with code 5");
  EXPECT_FALSE(m.session());
  EXPECT_EQ(m.status(),
            (PrivilegedHelperStatus{State::Denied, "PRIVILEGED_HELPER_DENIED", "ShellExecuteW failed with code 5"}));
  EXPECT_TRUE(rig.launches().empty());
}

TEST(PrivilegedHelperManager, AutoStartStartsForHardwareReportsUnlessAStartIsPending) {
  HelperRig rig(replies("get_raw_hardware_report", "{\"type\":\"text\",\"value\":\"{}\"}\n"));
  PrivilegedHelperManager m(rig.options());
  auto r = request_with_auto_start(m, request::GetRawHardwareReport{});
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(*r, PrivilegedResponse(response::Text{"{}"}));
  EXPECT_EQ(rig.launches().size(), 1u);

  // A start recorded as pending, whose session went away: no second launch.
  std::vector<std::uint32_t> helpers{m.session()->helper_pid};
  m.clear_session(m.session()->pipe_name);
  ASSERT_TRUE(m.start("pending"));
  helpers.push_back(m.session()->helper_pid);
  m.clear_session(m.session()->pipe_name);
  auto suppressed = request_with_auto_start(m, request::GetRawHardwareReport{});
  ASSERT_FALSE(suppressed);
  EXPECT_EQ(suppressed.error().to_string(), "PRIVILEGED_HELPER_STARTING: MyKestrix service is still starting");
  EXPECT_TRUE(wait_for_launches(rig, 2));
  for (auto pid : helpers) (void)platform::kill_process(pid);
}

}  // namespace
}  // namespace mykestrix::privileged
