// The helper's rules that need no pipe or library: the order of event-stream turns, the idle
// rule and the parent watchdog on a test clock, the statistics and key-status answers, and the
// WMI event channel. Built for both systems.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hardware/monitor/wmi_event_channel.h"
#include "json/writer.h"
#include "platform/clock.h"
#include "privileged/server/server.h"
#include "privileged/server/service_main.h"
#include "privileged/server/stats_encoding.h"
#include "privileged/server/stream_turns.h"

namespace mykestrix::test {
namespace {

using namespace std::chrono_literals;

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
