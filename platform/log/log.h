#pragma once
// The back end's logger: one process-wide logger with the targets the program configures (a
// file in the application's log folder, standard output), a level, a filter on (level,
// target) and a maximum file size after which the file is rotated (the old file becomes
// "<name>.1.log"; one old file is kept). Every back-end diagnostic is a record with a target:
// the module path of the code that logs ("mykestrix_lib::app"). Records are written as
//   [2026-01-02][10:11:12][mykestrix_lib::app][INFO] text
// The host's own records carry targets that begin with WINDOW_LIBRARY_TARGET.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mykestrix::log {

enum class Level { Trace, Debug, Info, Warn, Error };

// The module name of the window and event-loop library (the hosts log under it).
inline constexpr std::string_view WINDOW_LIBRARY_TARGET = "mk_window";

struct Metadata {
  Level level;
  std::string_view target;
};
using Filter = std::function<bool(const Metadata&)>;

struct Target {
  enum class Kind { LogDir, Stdout, Stderr, Folder };
  Kind kind = Kind::Stdout;
  std::string file_name;         // LogDir/Folder: without the ".log" the logger appends
  std::filesystem::path folder;  // Folder only
};

struct Settings {
  std::vector<Target> targets;
  Level level = Level::Info;
  Filter filter;  // empty: every record passes
  std::uint64_t max_file_size = 40000;
};

// Opens the targets of `settings` and makes them the process-wide logger, held by `owner`.
// Answers where the file target writes, if there is one.
std::expected<std::optional<std::filesystem::path>, std::string> open(const Settings& settings, const void* owner);
// Flushes and drops the process-wide logger if `owner` still holds it.
void close(const void* owner);

// Writes one record through the process-wide logger; nothing when none is open.
void write(Level level, std::string_view target, std::string_view text);
void flush();
inline void info(std::string_view target, std::string_view text) { write(Level::Info, target, text); }
inline void warn(std::string_view target, std::string_view text) { write(Level::Warn, target, text); }
inline void error(std::string_view target, std::string_view text) { write(Level::Error, target, text); }
inline void debug(std::string_view target, std::string_view text) { write(Level::Debug, target, text); }

}  // namespace mykestrix::log
