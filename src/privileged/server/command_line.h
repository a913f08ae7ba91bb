#pragma once
// The helper's command line: the Windows command-line text split into arguments by the C
// runtime's rules (the program name first, skipped), then the options read from them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mykestrix::privileged {

inline constexpr std::string_view kHelperUsage =
    "mykestrix-service --pipe <pipe-name> --token <session-token> [--parent-pid <pid>] [--hwmon-dir <path>]";

struct HelperOptions {
  std::string pipe_name;
  std::string token;
  std::optional<std::uint32_t> parent_pid;
  std::optional<std::string> hwmon_dir;
  bool operator==(const HelperOptions&) const = default;
};

// The arguments after the program name. The program name ends at the first blank or tab
// outside quotes (quotes in it only switch quoting, backslashes are plain); the rest splits at
// runs of blanks and tabs outside quotes; 2n backslashes and a quote give n backslashes and
// switch quoting, 2n+1 give n and a literal quote; "" inside quotes is one quote; a quote
// pair, or a quote that opens at the very end, makes an empty argument.
std::vector<std::string> split_command_line(std::string_view command_line);

struct ShowUsage {};
struct OptionsError {
  std::string message;
};
using ParsedOptions = std::variant<HelperOptions, ShowUsage, OptionsError>;

ParsedOptions parse_helper_options(const std::vector<std::string>& args);

}  // namespace mykestrix::privileged
