#pragma once
// Starting a game detached, and watching the process list until the game has ended.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/app_error.h"
#include "platform/process.h"

namespace mykestrix::gaming {

// Starts the program with DETACHED_PROCESS, each argument passed unchanged, in
// `working_dir` or else the program's own folder (a bare file name: the application's).
// Answers the process ID; failure is Io "Failed to launch game".
AppResult<std::uint32_t> launch_game(const std::string& executable_path, const std::vector<std::string>& args,
                                     const std::optional<std::string>& working_dir);

// Trailing ".exe" removed (repeatedly), '-' and ' ' as '_', then the runs of Unicode
// alphanumerics and '_' joined with '_': "half-life 2.exe" gives "half_life_2".
std::string normalize_process_name(std::string_view name);

struct WatchTarget {
  std::uint32_t pid = 0;
  std::string session_id;
  std::string file_name;        // lower-cased executable file name; "" when unknown
  std::string normalized_name;  // normalize_process_name(file_name)
};
WatchTarget watch_target(std::uint32_t pid, std::string session_id, const std::optional<std::string>& executable_path);

// The game counts as running in this snapshot: its pid, its file name, or a process whose
// name matches the normalized name (see game_launch.cpp for the rule).
bool game_is_running(const WatchTarget& target, const std::vector<platform::ProcessEntry>& snapshot);

// What a watcher needs of the outside world, so tests can drive it on a manual clock.
struct WatcherEnv {
  // Runs `next` after `delay` (a timer wait, never a held thread).
  std::function<void(std::chrono::milliseconds delay, std::function<void()> next)> after;
  std::function<std::vector<platform::ProcessEntry>()> snapshot;
  // Sends "game-closed" with {"pid", "sessionId"}; a failure is ignored.
  std::function<void(const nlohmann::ordered_json& payload)> send_closed;
};

inline constexpr std::chrono::milliseconds WATCH_FIRST_CHECK{5000};
inline constexpr std::chrono::milliseconds WATCH_INTERVAL{3000};

// First check after 5 s, then every 3 s. Seen and then missed twice in a row: "game-closed"
// and the end; never seen in ten checks: the end, silently.
void run_process_watcher(WatchTarget target, WatcherEnv env);

}  // namespace mykestrix::gaming
