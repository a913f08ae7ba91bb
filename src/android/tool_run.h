#pragma once
// How casting runs adb and the mirroring client for a device command or a listing: no
// console window, arguments passed one by one (never through a shell), stdin empty unless
// given, both outputs captured and decoded as UTF-8 (invalid bytes become U+FFFD), and a
// time limit after which the tool's whole tree is ended.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error/app_error.h"

namespace mykestrix::android {

// A synchronous command holds the window's thread while its tool runs, so no run may hang it.
inline constexpr std::chrono::milliseconds ADB_RUN_LIMIT{30'000};
inline constexpr std::chrono::milliseconds LISTING_RUN_LIMIT{60'000};

struct ToolRun {
  std::filesystem::path program;
  std::vector<std::string> args;
  std::filesystem::path working_dir;  // empty: the application's own
  std::vector<std::pair<std::string, std::string>> env_set;
  std::optional<std::string> stdin_text;
  std::chrono::milliseconds time_limit = ADB_RUN_LIMIT;
};

struct ToolOutput {
  std::uint32_t exit_code = 0;
  std::string out;  // decoded standard output
  std::string err;  // decoded standard error
};

// Fails with AppError Io {context, the system's error} when the tool cannot be started,
// waiting fails, or the time limit passes.
AppResult<ToolOutput> run_tool(const ToolRun& run, std::string_view context);

// Lines cut at "\n" with one "\r" before it removed; a final line without a line feed counts.
std::vector<std::string_view> split_lines(std::string_view text);
// Unicode white space removed at both ends.
std::string trim_text(std::string_view text);
// The pieces between runs of Unicode white space.
std::vector<std::string_view> split_tokens(std::string_view text);

}  // namespace mykestrix::android
