#pragma once
// The stand-in's settings: what the machine profile's `hwmon/config.json` asks for. Without a
// profile (MYKESTRIX_MACHINE unset) or without the file, the library reports this machine's
// real sensors from / and behaves like a well-mannered library.
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mykestrix::hwmon {

enum class ReportMode { real, fixture };

// How one entry point misbehaves on purpose. A call first waits for the release file when
// `block` is set, then sleeps `delay_ms`, then fails (each entry point's own failure form)
// when `fail` is set. For the text entry points, `text` replaces the answer, and `write_bytes`
// makes them write that many bytes without a terminating NUL, whatever size they were offered.
struct CallBehaviour {
  bool block = false;
  long long delay_ms = 0;
  bool fail = false;
  std::optional<std::string> text;
  std::optional<long long> write_bytes;
};

// One scripted key-status answer: text written as is, or the bytes of a file.
struct ScriptedText {
  std::string text;
  std::optional<std::filesystem::path> file;
};

struct HwmonConfig {
  std::filesystem::path folder;  // <profile>/hwmon; empty without a profile
  ReportMode mode = ReportMode::real;
  std::filesystem::path sysfs_root = "/";
  std::vector<std::filesystem::path> reports;  // fixture mode, advanced per update
  std::vector<ScriptedText> key_status;        // empty: read the keyboard LEDs under sysfs_root
  std::filesystem::path events_dir;            // empty: no injected events
  std::filesystem::path call_log;              // empty: no log
  std::filesystem::path release_file;          // what blocked calls wait for
  bool start_event = true;                     // deliver WMI_START when the listener starts
  std::map<std::string, CallBehaviour, std::less<>> calls;
  bool block_by_default = false;  // the blocking build: every call but Destroy blocks

  CallBehaviour behaviour(std::string_view entry_point) const;
};

// The folder of the settings file (config.json); empty when there are none to read. Each
// system has its own (profile_<system>.cpp), compiled into each build of the library.
std::filesystem::path profile_hwmon_folder();

// Reads the settings from the text of config.json; relative paths are taken inside `folder`.
std::expected<HwmonConfig, std::string> parse_config(std::string_view text, const std::filesystem::path& folder,
                                                     bool block_by_default);

// The settings for `folder`: its config.json when present, else the defaults.
std::expected<HwmonConfig, std::string> load_config(const std::filesystem::path& folder, bool block_by_default);

}  // namespace mykestrix::hwmon
