// Starting games as real detached children, and the watcher on a manual clock and once in
// real time through the application.
#include <gtest/gtest.h>

#include <deque>
#include <thread>

#include "gaming/launcher/game_launch.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "tests/app/app_session.h"
#include "tests/support/files.h"
#include "tests/support/invoke_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_machine.h"

namespace fs = std::filesystem;
using namespace mykestrix::gaming;
using namespace std::chrono_literals;
using mykestrix::platform::ProcessEntry;
using mykestrix::test::TestMachine;
using mykestrix::test::wait_until;

namespace {

TEST(NormalizeProcessName, Examples) {
  const std::pair<const char*, const char*> cases[] = {
      {"half-life 2.exe", "half_life_2"},
      {"game.final.exe", "game_final"},
      {"my - game.exe", "my___game"},
      {"twice.exe.exe", "twice"},
      {"\xC3\xBC"
       "ber spiel.exe",
       "\xC3\xBC"
       "ber_spiel"},
      {"(x)!.exe", "x"},
      {"", ""},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(normalize_process_name(name), expected) << name;
}

TEST(GameIsRunning, MatchesByPidFileNameAndWholeWords) {
  struct Case {
    const char* label;
    std::optional<std::string> executable_path;
    ProcessEntry process;  // the only process in the snapshot
    bool running;
  };
  const Case cases[] = {
      {"same_pid_any_name", std::nullopt, {42, 1, "other.exe", ""}, true},
      {"no_path_only_the_pid_counts", std::nullopt, {7, 1, "cool-game.exe", ""}, false},
      {"same_file_name_other_case", "C:\\Games\\Cool-Game.exe", {7, 1, "cool-game.EXE", ""}, true},
      {"running_name_contains_the_game", "C:\\Games\\cool-game.exe", {7, 1, "cool_game_launcher.exe", ""}, true},
      {"running_name_spells_whole_words", "C:\\Games\\cool_game_launcher.exe", {7, 1, "CoolGame.exe", ""}, true},
      {"running_name_is_whole_words", "C:\\Games\\cool game launcher.exe", {7, 1, "game-launcher.exe", ""}, true},
      {"store_client_is_not_the_game", "C:\\Games\\Steampunk Racer.exe", {7, 1, "steam.exe", ""}, false},
      {"part_of_a_word_is_not_the_game", "C:\\Games\\racer_steampunk.exe", {7, 1, "punk.exe", ""}, false},
      {"shell_is_not_the_game", "C:\\Games\\Steampunk Racer.exe", {7, 1, "sh", ""}, false},
      {"bare_suffix_is_not_the_game", "C:\\Games\\Steampunk Racer.exe", {7, 1, ".exe", ""}, false},
      {"short_game_name_disables_names", "C:\\Games\\x.exe", {7, 1, "x_tool.exe", ""}, false},
      {"short_game_name_keeps_file_name", "C:\\Games\\x.exe", {7, 1, "X.exe", ""}, true},
  };
  for (const Case& c : cases) {
    const WatchTarget target = watch_target(42, "s", c.executable_path);
    EXPECT_EQ(game_is_running(target, {c.process}), c.running) << c.label;
  }
}

// Timers on a manual clock: each wait moves the clock to its deadline and runs the next step.
class ManualTimers {
 public:
  WatcherEnv env(std::function<std::vector<ProcessEntry>(std::chrono::seconds elapsed)> snapshot) {
    WatcherEnv e;
    e.after = [this](std::chrono::milliseconds delay, std::function<void()> next) {
      queue_.push_back({delay, std::move(next)});
    };
    e.snapshot = [this, snapshot] { return snapshot(elapsed()); };
    e.send_closed = [this](const nlohmann::ordered_json& payload) { events_.push_back({elapsed(), payload}); };
    return e;
  }
  // Runs up to `steps` waits; answers whether the watcher ended.
  bool run(int steps) {
    for (int i = 0; i < steps && !queue_.empty(); ++i) {
      auto [delay, next] = std::move(queue_.front());
      queue_.pop_front();
      clock_.advance(delay);
      next();
    }
    return queue_.empty();
  }
  std::chrono::seconds elapsed() const {
    return std::chrono::duration_cast<std::chrono::seconds>(clock_.now() - start_);
  }
  const std::vector<std::pair<std::chrono::seconds, nlohmann::ordered_json>>& events() const { return events_; }

 private:
  mykestrix::platform::ManualClock clock_;
  mykestrix::platform::Clock::time_point start_ = clock_.now();
  std::deque<std::pair<std::chrono::milliseconds, std::function<void()>>> queue_;
  std::vector<std::pair<std::chrono::seconds, nlohmann::ordered_json>> events_;
};

TEST(ProcessWatcher, TimingOnTheManualClock) {
  struct Case {
    const char* label;
    std::function<bool(std::chrono::seconds)> alive;  // the game's pid is listed at this time
    bool ends;
    std::chrono::seconds end_time;
    bool reported;
  };
  const Case cases[] = {
      {"never_seen_gives_up_silently_at_32s", [](auto) { return false; }, true, 32s, false},
      {"seen_then_gone_reported_at_second_miss", [](auto t) { return t < 10s; }, true, 14s, true},
      {"gone_just_after_a_check", [](auto t) { return t <= 8s; }, true, 14s, true},
      {"seen_late_then_gone", [](auto t) { return t >= 29s && t < 30s; }, true, 35s, true},
      {"taken_over_pid_keeps_it_running", [](auto t) { return t < 10s || t > 12s; }, false, 0s, false},
  };
  for (const Case& c : cases) {
    ManualTimers timers;
    auto alive = c.alive;
    run_process_watcher(watch_target(42, "session-1", std::nullopt), timers.env([alive](std::chrono::seconds t) {
      std::vector<ProcessEntry> list{{1, 0, "init", ""}};
      if (alive(t)) list.push_back({42, 1, "anything.exe", ""});
      return list;
    }));
    const bool ended = timers.run(100);
    EXPECT_EQ(ended, c.ends) << c.label;
    if (!c.ends) continue;
    EXPECT_EQ(timers.elapsed(), c.end_time) << c.label;
    ASSERT_EQ(timers.events().size(), c.reported ? 1u : 0u) << c.label;
    if (c.reported) {
      EXPECT_EQ(timers.events()[0].first, c.end_time) << c.label;
      EXPECT_EQ(timers.events()[0].second.dump(), R"({"pid":42,"sessionId":"session-1"})") << c.label;
    }
  }
}

TEST(LaunchGame, StartsTheProgramDetachedWithItsArgumentsInItsFolder) {
  TestMachine machine;
  const fs::path folder = machine.drive_c() / "Games" / "Cool";
  machine.install_tool("cool-game.exe", folder);
  fs::create_directories(machine.drive_c() / "Saves");
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::optional<std::string> working_dir;
    fs::path cwd;
  };
  const Case cases[] = {
      {"arguments_kept_whole_in_own_folder", {"a", "b c", "d\"e"}, std::nullopt, folder},
      {"given_working_folder", {}, "C:\\Saves", machine.drive_c() / "Saves"},
  };
  std::size_t calls = 0;
  for (const Case& c : cases) {
    auto pid = launch_game("C:\\Games\\Cool\\cool-game.exe", c.args, c.working_dir);
    ASSERT_TRUE(pid) << c.label << ": " << pid.error().to_string();
    ++calls;
    ASSERT_TRUE(wait_until([&] { return machine.tool_calls("cool-game.exe").size() == calls; })) << c.label;
    const auto call = machine.tool_calls("cool-game.exe").back();
    std::vector<std::string> argv = call["argv"];
    EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.end()), c.args) << c.label;
    EXPECT_EQ(fs::path(call["cwd"].get<std::string>()), fs::canonical(c.cwd)) << c.label;
    EXPECT_EQ(call["creation_flags"], "0x00000008") << c.label;
    EXPECT_EQ(call["pid"], *pid) << c.label << ": the answer is the program's own process ID";
  }
  struct Failure {
    const char* label;
    std::string path;
    std::optional<std::string> working_dir;
  };
  const Failure failures[] = {
      {"missing_program", "C:\\Games\\Cool\\missing.exe", std::nullopt},
      {"missing_working_folder", "C:\\Games\\Cool\\cool-game.exe", "C:\\Nowhere"},
  };
  for (const Failure& f : failures) {
    auto pid = launch_game(f.path, {}, f.working_dir);
    ASSERT_FALSE(pid) << f.label;
    EXPECT_TRUE(pid.error().to_string().starts_with("Failed to launch game: ")) << pid.error().to_string();
  }
}

// The whole road in real time: launch_game, watch_process, the game ends, "game-closed".
TEST(LaunchAndWatch, GameClosedComesThreeToSixSecondsAfterTheGameEnds) {
  mykestrix::test::AppSession session({}, [](TestMachine& m) {
    m.install_tool("cool-game.exe", m.drive_c() / "Games" / "Cool");
    m.script_tool("cool-game.exe", {{"answers", {{{"sleep_ms", 60000}}}}});
  });
  ASSERT_FALSE(session.start_error) << *session.start_error;
  auto launched = session.call("launch_game",
                               {{"executablePath", "C:\\Games\\Cool\\cool-game.exe"}, {"args", {"a", "b c", "d\"e"}}});
  ASSERT_TRUE(launched.ok) << launched.value;
  const std::uint32_t pid = launched.value.get<std::uint32_t>();
  auto watched = session.call(
      "watch_process", {{"pid", pid}, {"sessionId", "play-1"}, {"executablePath", "C:\\Games\\Cool\\cool-game.exe"}});
  ASSERT_TRUE(watched.ok) << watched.value;
  EXPECT_TRUE(watched.value.is_null());

  auto closed_events = [&] {
    std::vector<nlohmann::json> found;
    for (const auto& [label, delivery] : session.session().events())
      if (label == "main" && delivery.kind == mykestrix::shell::headless::Delivery::Kind::Event &&
          delivery.event == "game-closed")
        found.push_back(delivery.value);
    return found;
  };
  std::this_thread::sleep_for(6500ms);  // past the first check, which sees the game
  ASSERT_TRUE(mykestrix::platform::kill_process(pid));
  const auto killed = std::chrono::steady_clock::now();
  ASSERT_TRUE(wait_until([&] { return !closed_events().empty(); }, 10s)) << "no game-closed within 10 s";
  const auto after = std::chrono::steady_clock::now() - killed;
  // Two missed checks 3 s apart: 3 to 6 s on an idle machine. The upper bound leaves room
  // for a loaded one; the exact schedule is held on the manual clock above.
  EXPECT_GE(after, 3s);
  EXPECT_LE(after, 9s);
  std::this_thread::sleep_for(3500ms);  // a watcher that went on would report again by now
  const auto events = closed_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (nlohmann::json{{"pid", pid}, {"sessionId", "play-1"}}));
}

// Through mykestrix-invoke as a page's calls would come. The game is started by the test:
// a game started from the harness would keep the harness's output open (it inherits the
// standard handles), so the harness's run would last as long as the game.
TEST(LaunchAndWatch, ThroughTheInvokeHarness) {
  TestMachine machine;
  machine.install_tool("cool-game.exe", machine.drive_c() / "Games" / "Cool");
  machine.script_tool("cool-game.exe", {{"answers", {{{"sleep_ms", 60000}}}}});
  mykestrix::test::TempDir pipes("mk-gl");
  auto invoke = [&](std::vector<std::string> args) {
    return mykestrix::test::run_invoke({.args = std::move(args), .pipe_dir = pipes.path()});
  };
  const nlohmann::json missing = {{"executablePath", "C:\\Games\\Cool\\missing.exe"}};
  const auto failed = invoke({"launch_game", missing.dump()});
  EXPECT_TRUE(failed.out.starts_with(R"({"err":"Failed to launch game: The system cannot find the file specified.)"))
      << failed.out;

  auto pid = launch_game("C:\\Games\\Cool\\cool-game.exe", {}, std::nullopt);
  ASSERT_TRUE(pid) << pid.error().to_string();
  // The game ends 6.5 s into the watch: the checks at 8 s and 11 s miss it. The harness
  // listens 7 s past the second miss, room for a loaded machine.
  std::thread ender([pid = *pid] {
    std::this_thread::sleep_for(6500ms);
    (void)mykestrix::platform::kill_process(pid);
  });
  const nlohmann::json watch = {
      {"pid", *pid}, {"sessionId", "s-9"}, {"executablePath", "C:\\Games\\Cool\\cool-game.exe"}};
  const auto watched = invoke({"--wait-events", "18000", "watch_process", watch.dump()});
  ender.join();
  EXPECT_EQ(watched.out, "{\"ok\":null}\n{\"event\":\"game-closed\",\"payload\":{\"pid\":" + std::to_string(*pid) +
                             ",\"sessionId\":\"s-9\"}}\n");
}

}  // namespace
