#include "privileged/server/command_line.h"

#include <charconv>
#include <limits>

#include "platform/process.h"

namespace mykestrix::privileged {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::optional<std::uint32_t> parse_pid(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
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
      auto pid = parse_pid(args[++i]);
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
