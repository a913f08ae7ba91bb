// The pipe server in this process on a test clock: the event stream's order and keep-alive,
// subscribers taking turns, shutdown, the idle rule and the parent watchdog.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "json/writer.h"
#include "platform/environment.h"
#include "privileged/protocol/pipe_io.h"
#include "privileged/server/server.h"
#include "privileged/server/service_main.h"
#include "privileged/server/stats_encoding.h"
#include "tests/privileged_server/monitor_rig.h"

namespace mykestrix::test {
namespace {

using namespace std::chrono_literals;
namespace rq = privileged::request;
namespace rs = privileged::response;
using privileged::PrivilegedResponse;

class InProcessServer : public ::testing::Test {
 protected:
  InProcessServer() : InProcessServer(privileged::ServerSettings{"server-test", "tok", std::nullopt}) {}
  explicit InProcessServer(privileged::ServerSettings settings) : pipes_("mk-server-pipes") {
    platform::set_env("MYKESTRIX_PIPE_DIR", (pipes_.path() / "p").string());
    service_ = std::make_unique<privileged::PipeService>(std::move(settings), rig_.holder().runtime(), rig_.clock(),
                                                         rig_.holder(), events_);
    served_ = std::async(std::launch::async, [this] { return service_->serve(); });
  }
  ~InProcessServer() override {
    if (served_.valid()) {
      (void)ask(rq::Shutdown{});
      if (served_.wait_for(10s) != std::future_status::ready) {
        // The future's destructor would wait for ever: end here, saying why.
        std::fprintf(stderr, "the server did not end within 10 s of a shutdown request\n");
        std::abort();
      }
      (void)served_.get();
    }
    platform::unset_env("MYKESTRIX_PIPE_DIR");
  }

  // Every read of a test connection ends within seconds, so a lost reply fails the test.
  static constexpr auto kReadLimit = 5s;

  // Retries while the pipe is absent or busy, for up to 30 s.
  platform::PipeConnection open() {
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < until) {
      auto pipe = platform::pipe_open("server-test", {.read_timeout = kReadLimit});
      if (pipe) return std::move(*pipe);
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "the server never served";
    return {};
  }
  std::optional<PrivilegedResponse> ask(const privileged::PrivilegedRequest& request) {
    auto pipe = open();
    if (!privileged::write_request(pipe, "tok", request)) return std::nullopt;
    auto reply = privileged::read_response(pipe);
    if (!reply) return std::nullopt;
    return *reply;
  }
  platform::PipeConnection subscribe() {
    auto pipe = open();
    EXPECT_TRUE(privileged::write_request(pipe, "tok", rq::SubscribeWmiEvents{}));
    EXPECT_EQ(privileged::read_response(pipe), PrivilegedResponse(rs::Ok{})) << "no acknowledgement";
    return pipe;
  }
  // Nothing arrives within a short real wait.
  static bool silent(platform::PipeConnection& pipe) {
    pipe.set_read_timeout(300ms);
    auto reply = privileged::read_response(pipe);
    pipe.set_read_timeout(kReadLimit);
    return !reply && reply.error().io && reply.error().io->code == platform::ERROR_SEM_TIMEOUT;
  }

  MonitorRig rig_;
  TempDir pipes_;
  std::shared_ptr<hardware::monitor::WmiEventChannel> events_ = std::make_shared<hardware::monitor::WmiEventChannel>();
  std::unique_ptr<privileged::PipeService> service_;
  std::future<std::expected<void, std::string>> served_;
};

TEST_F(InProcessServer, QueuedEventsFirstThenAKeepAliveAfterTenQuietSeconds) {
  ASSERT_EQ(ask(rq::Ping{}), PrivilegedResponse(rs::Ok{}));
  ASSERT_TRUE(events_->try_send("one"));
  ASSERT_TRUE(events_->try_send("two"));
  auto stream = subscribe();
  EXPECT_EQ(privileged::read_response(stream), PrivilegedResponse(rs::Text{"one"}));
  EXPECT_EQ(privileged::read_response(stream), PrivilegedResponse(rs::Text{"two"}));
  EXPECT_TRUE(silent(stream));
  rig_.clock().advance(9s);
  EXPECT_TRUE(silent(stream));
  rig_.clock().advance(1s);
  EXPECT_EQ(privileged::read_response(stream), PrivilegedResponse(rs::Ok{}));
  // Ordinary requests are answered while the stream is open.
  EXPECT_EQ(ask(rq::Ping{}), PrivilegedResponse(rs::Ok{}));
  ASSERT_TRUE(events_->try_send("three"));
  EXPECT_EQ(privileged::read_response(stream), PrivilegedResponse(rs::Text{"three"}));
}

TEST_F(InProcessServer, ASecondSubscriberWaitsUntilTheFirstStreamHasEnded) {
  auto first = subscribe();
  auto second = subscribe();
  ASSERT_TRUE(events_->try_send("a"));
  EXPECT_EQ(privileged::read_response(first), PrivilegedResponse(rs::Text{"a"}));
  EXPECT_TRUE(silent(second));
  // The streaming one gets its keep-alive; the waiting one gets none.
  rig_.clock().advance(10s);
  EXPECT_EQ(privileged::read_response(first), PrivilegedResponse(rs::Ok{}));
  EXPECT_TRUE(silent(second));
  // The first subscriber hangs up: its stream ends at once, and the second takes the events.
  first.close();
  ASSERT_TRUE(events_->try_send("b"));
  EXPECT_EQ(privileged::read_response(second), PrivilegedResponse(rs::Text{"b"}));
}

// The first stream's client is gone before its next keep-alive: the event it takes cannot be
// delivered there, and the waiting stream gets it instead of losing it.
TEST_F(InProcessServer, AnEventAGoneStreamCouldNotDeliverGoesToTheNextStream) {
  auto first = subscribe();
  auto second = subscribe();
  first.close();
  ASSERT_TRUE(events_->try_send("b"));
  EXPECT_EQ(privileged::read_response(second), PrivilegedResponse(rs::Text{"b"}));
}

// One subscriber streams while eleven more subscribe and hang up, waiting for their turn; the
// test clock never reaches a keep-alive. Each hang-up ends its stream and frees its instance
// (more subscribers than instances pass through), a ping is answered, and the stream that
// stayed still delivers.
TEST_F(InProcessServer, SubscribersThatHangUpFreeTheirInstancesWithoutAKeepAlive) {
  auto staying = subscribe();
  for (int i = 0; i < 11; ++i) {
    auto leaving = subscribe();
    ASSERT_FALSE(::testing::Test::HasFailure()) << "subscriber " << i + 2 << " was not served";
    leaving.close();
  }
  EXPECT_EQ(ask(rq::Ping{}), PrivilegedResponse(rs::Ok{}));
  ASSERT_TRUE(events_->try_send("still streaming"));
  EXPECT_EQ(privileged::read_response(staying), PrivilegedResponse(rs::Text{"still streaming"}));
  // The streaming one hangs up too: the next subscriber streams without a keep-alive between.
  staying.close();
  auto next = subscribe();
  ASSERT_TRUE(events_->try_send("to the next"));
  EXPECT_EQ(privileged::read_response(next), PrivilegedResponse(rs::Text{"to the next"}));
}

// The turn is what orders the streams: a later turn waits for every earlier one, whichever
// thread gets to the wait first.
TEST(StreamTurns, ALaterTurnStreamsOnlyAfterEveryEarlierTurnHasEnded) {
  privileged::StreamTurns turns;
  std::optional<privileged::StreamTurns::Turn> first(turns.draw());
  std::optional<privileged::StreamTurns::Turn> second(turns.draw());
  auto third = turns.draw();
  std::atomic<bool> third_streams{false};
  std::atomic<bool> abandon{false};  // bounds the join below when the turn never comes
  std::thread waiter([&] { third_streams = third.wait([&] { return abandon.load(); }, 10ms); });
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(third_streams.load()) << "the third turn went ahead of two earlier ones";
  second.reset();  // a subscriber that left before its turn
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(third_streams.load()) << "the third turn went ahead of the first";
  first.reset();
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (!third_streams.load() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(third_streams.load()) << "the third turn never came";
  abandon = true;
  waiter.join();

  // Giving up (the server stops) ends a wait that is not its turn.
  auto holder = turns.draw();
  auto later = turns.draw();
  EXPECT_FALSE(later.wait([] { return true; }, 10ms));
}

// A server whose request deadline is short, so silent clients are closed in a test's time.
class ServerWithShortDeadline : public InProcessServer {
 protected:
  ServerWithShortDeadline()
      : InProcessServer(privileged::ServerSettings{"server-test", "tok", std::nullopt, kDeadline}) {}
  static constexpr std::chrono::milliseconds kDeadline{300};
};

// Eight clients take every instance and never write. Each is closed unanswered once the
// deadline has passed (it sees the end of the stream, not its own 5 s read limit), and a ping
// that was waiting for an instance is answered.
TEST_F(ServerWithShortDeadline, SilentClientsAreClosedAndTheNextClientIsServed) {
  std::vector<platform::PipeConnection> silent_clients;
  for (unsigned i = 0; i < privileged::SERVER_LOOP_COUNT; ++i) silent_clients.push_back(open());
  auto ping = std::async(std::launch::async, [this] { return ask(rq::Ping{}); });
  ASSERT_EQ(ping.wait_for(30s), std::future_status::ready) << "no ping answered while silent clients stayed";
  EXPECT_EQ(ping.get(), PrivilegedResponse(rs::Ok{}));
  for (auto& client : silent_clients) {
    char byte;
    auto read = client.read(&byte, 1);
    ASSERT_FALSE(read.has_value()) << "a silent client got an answer";
    EXPECT_EQ(read.error().code, platform::ERROR_BROKEN_PIPE) << read.error().display();
  }
}

TEST_F(InProcessServer, ShutdownClosesOpenStreamsAndEndsTheServer) {
  auto stream = subscribe();
  EXPECT_EQ(ask(rq::Shutdown{}), PrivilegedResponse(rs::Ok{}));
  ASSERT_EQ(served_.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(served_.get().has_value());
  EXPECT_FALSE(privileged::read_response(stream).has_value());
  auto after = platform::pipe_open("server-test");
  ASSERT_FALSE(after.has_value());
  EXPECT_EQ(after.error().code, platform::ERROR_FILE_NOT_FOUND);
}

TEST(IdleRule, EndsThirtySecondsAfterTheLastActivityOnlyWithoutConnections) {
  platform::ManualClock clock;
  privileged::ServerControl control(clock);
  const auto start = clock.now();
  int ended = 0;
  privileged::watch_idle(control, clock, [&] { ++ended; });
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(clock.now() - start, 30s);

  // Activity 29 s ago: not yet; at the next check (31 s) it ends.
  control.touch(clock);
  clock.advance(29s);
  const auto later = clock.now();
  privileged::watch_idle(control, clock, [&] { ++ended; });
  EXPECT_EQ(ended, 2);
  EXPECT_EQ(clock.now() - later, 2s);

  // After a requested stop the rule leaves the process alone.
  control.stop_requested = true;
  privileged::watch_idle(control, clock, [&] { ++ended; });
  EXPECT_EQ(ended, 2);
}

TEST(IdleRule, AnOpenConnectionKeepsTheHelperAlive) {
  platform::ManualClock clock(platform::ManualClock::Sleep::waits);
  privileged::ServerControl control(clock);
  control.active_connections = 1;
  std::atomic<int> ended{0};
  std::thread watcher([&] { privileged::watch_idle(control, clock, [&] { ++ended; }); });
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(clock.wait_for_sleepers(1, 2000ms));
    clock.advance(2s);
  }
  EXPECT_EQ(ended.load(), 0);
  control.active_connections = 0;
  control.touch(clock);
  for (int i = 0; i < 15 && ended.load() == 0; ++i) {
    ASSERT_TRUE(clock.wait_for_sleepers(1, 2000ms));
    clock.advance(2s);
  }
  watcher.join();
  EXPECT_EQ(ended.load(), 1);
}

TEST(ParentWatchdog, ThreeMissesInARowTwoSecondsApart) {
  platform::ManualClock clock;
  std::vector<bool> alive = {false, false, true, false, false, false};
  std::size_t checks = 0;
  std::string line;
  const auto start = clock.now();
  privileged::watch_parent(
      4242, clock, [&](std::uint32_t pid) { return pid == 4242 && alive.at(checks++); },
      [&](const std::string& text) { line = text; });
  EXPECT_EQ(checks, 6u);
  EXPECT_EQ(clock.now() - start, 10s);
  EXPECT_EQ(line, "MyKestrix service parent process 4242 was absent for 3 checks; exiting");
}

TEST(StatsEncoding, AnUnreadableReportAnswersTheStartedRecord) {
  for (const char* report : {"not json", "{}", "[] x", ""}) {
    auto value = privileged::system_stats_answer(report);
    ASSERT_TRUE(value.has_value()) << report;
    const auto* cpu = value->find("cpu");
    ASSERT_NE(cpu, nullptr);
    EXPECT_TRUE(cpu->find("total_power")->is_null()) << report;
    EXPECT_EQ(*cpu->find("is_intel_hybrid"), json::Value(false));
    EXPECT_EQ(*cpu->find("total_load"), json::Value::from_f32(0.0f));
    EXPECT_EQ(*value->find("disks"), json::Value(json::Array{}));
  }
}

TEST(StatsEncoding, NonFiniteReadingsAreNullAndKeysComeInByteOrder) {
  hardware::SystemStats stats = hardware::new_system_stats();
  stats.cpu.total_load = std::nanf("");
  stats.cpu.core_max_temp.current = INFINITY;
  stats.cpu.total_frequency = 45.3f;
  const auto text = json::to_string(privileged::encode_system_stats(std::move(stats)).value());
  EXPECT_NE(text.find(R"("total_load":null)"), std::string::npos);
  EXPECT_NE(text.find(R"("core_max_temp":{"current":null,"maximum":0.0,"minimum":0.0})"), std::string::npos);
  EXPECT_NE(text.find(R"("total_frequency":45.29999923706055)"), std::string::npos);
  EXPECT_EQ(text.rfind(R"({"battery":)", 0), 0u);

  auto keys = privileged::encode_key_status({true, false, ""});
  ASSERT_TRUE(keys.has_value());
  EXPECT_EQ(json::to_string(*keys), R"({"caps_lock":true,"num_lock":false,"timestamp":""})");
}

TEST(WmiEvents, TheChannelKeepsSixtyFourAndTheCallbackReplacesBadBytes) {
  auto channel = std::make_shared<hardware::monitor::WmiEventChannel>();
  // Before any sender is installed the callback drops texts.
  hardware::monitor::on_wmi_event("early");
  ASSERT_TRUE(hardware::monitor::install_wmi_event_sender(channel));
  EXPECT_FALSE(hardware::monitor::install_wmi_event_sender(std::make_shared<hardware::monitor::WmiEventChannel>()));
  hardware::monitor::on_wmi_event(nullptr);
  hardware::monitor::on_wmi_event("bad \xc3 end");
  hardware::monitor::on_wmi_event("");
  for (int i = 0; i < 70; ++i) hardware::monitor::on_wmi_event(std::to_string(i).c_str());
  platform::ManualClock clock;
  std::vector<std::string> got;
  for (;;) {
    auto next = channel->receive_for(clock, 0s);
    auto* text = std::get_if<std::string>(&next);
    if (text == nullptr) break;
    got.push_back(*text);
  }
  ASSERT_EQ(got.size(), 64u);
  EXPECT_EQ(got[0], "bad \xEF\xBF\xBD end");
  EXPECT_EQ(got[1], "");
  EXPECT_EQ(got[2], "0");
  EXPECT_EQ(got.back(), "61");
  channel->close();
  EXPECT_TRUE(std::holds_alternative<hardware::monitor::WmiEventChannel::Closed>(channel->receive_for(clock, 10s)));
}

}  // namespace
}  // namespace mykestrix::test
