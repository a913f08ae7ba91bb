#pragma once
// The logging plugin ("log"): one process-wide logger with the targets the program
// configures (a file in the application's log folder, standard output), a level, a filter
// on (level, target) and a maximum file size after which the file is rotated (the old
// file becomes "<name>.1.log"; one old file is kept). Every back-end
// diagnostic is a record with a target: the module path of the code that logs
// ("mykestrix_lib::app"). Records are written as
//   [2026-01-02][10:11:12][mykestrix_lib::app][INFO] text
// The host's own records carry targets that begin with WINDOW_LIBRARY_TARGET.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/plugin.h"

namespace mykestrix::shell::log {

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
  std::string file_name;         // LogDir/Folder: without the ".log" the plugin appends
  std::filesystem::path folder;  // Folder only
};

struct Settings {
  std::vector<Target> targets;
  Level level = Level::Info;
  Filter filter;  // empty: every record passes
  std::uint64_t max_file_size = 40000;
};

class LogPlugin final : public Plugin {
 public:
  explicit LogPlugin(Settings settings);
  ~LogPlugin() override;
  std::string_view name() const override { return "log"; }
  // Opens the targets and makes this the process-wide logger.
  ShellResult setup(App& app) override;
  // `log` {level: 1..5 (trace..error), message, location?}: a page's record (not granted
  // by the application's grants).
  bool invoke(std::string_view command, Invoke& call) override;
  // Where the file target writes (after setup), if there is one.
  std::optional<std::filesystem::path> file_path() const;

 private:
  Settings settings_;
  std::optional<std::filesystem::path> file_;
};

// Writes one record through the process-wide logger; nothing when no log plugin is set up.
void write(Level level, std::string_view target, std::string_view text);
void flush();
inline void info(std::string_view target, std::string_view text) { write(Level::Info, target, text); }
inline void warn(std::string_view target, std::string_view text) { write(Level::Warn, target, text); }
inline void error(std::string_view target, std::string_view text) { write(Level::Error, target, text); }
inline void debug(std::string_view target, std::string_view text) { write(Level::Debug, target, text); }

}  // namespace mykestrix::shell::log
