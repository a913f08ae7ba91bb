#include "privileged/server/command_line.h"

#include <limits>

#include "platform/process.h"

namespace mykestrix::privileged {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A leading "+" is taken, as the option has always taken it.
std::optional<std::uint32_t> parent_pid(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  return platform::parse_pid(text);
}

}  // namespace

std::vector<std::string> split_command_line(std::string_view line) {
  std::size_t i = 0;
  // The program name: quotes only switch quoting.
  bool quoted = false;
  while (i < line.size() && (quoted || !is_blank(line[i]))) {
    if (line[i] == '"') quoted = !quoted;
    ++i;
  }
  // The arguments follow the usual rules of Windows command lines.
  return platform::split_windows_command_line(line.substr(i));
}

ParsedOptions parse_helper_options(const std::vector<std::string>& args) {
  std::optional<std::string> pipe_name;
  std::optional<std::string> token;
  HelperOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool has_value = i + 1 < args.size();
    if (arg == "--pipe" || arg == "--token") {
      auto& field = arg == "--pipe" ? pipe_name : token;
      if (!has_value) {
        // A trailing --pipe or --token clears what an earlier one set and ends the reading.
        field.reset();
        break;
      }
      field = args[++i];
    } else if (arg == "--hwmon-dir") {
      if (!has_value) return OptionsError{"--hwmon-dir requires a value"};
      options.hwmon_dir = args[++i];
    } else if (arg == "--parent-pid") {
      if (!has_value) return OptionsError{"--parent-pid requires a value"};
      auto pid = parent_pid(args[++i]);
      if (!pid) return OptionsError{"--parent-pid must be a process id"};
      options.parent_pid = *pid;
    } else if (arg == "-h" || arg == "--help") {
      return ShowUsage{};
    } else {
      return OptionsError{"unknown argument: " + arg};
    }
  }
  if (!pipe_name || pipe_name->empty()) return OptionsError{"--pipe is required"};
  if (!token || token->empty()) return OptionsError{"--token is required"};
  options.pipe_name = std::move(*pipe_name);
  options.token = std::move(*token);
  return options;
}

}  // namespace mykestrix::privileged
