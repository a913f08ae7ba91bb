#pragma once
// run_hidden_command: how the helper runs the command-line tools it carries out work with
// (powershell.exe, vssadmin, taskkill, ...): no console window, an empty standard input, and
// the helper waits for the tool without a time limit.
//
// The helper runs elevated, so a tool named bare is taken only from the system folder
// (system_tool_path), never from the helper's own folder or PATH, which others may be able to
// write to; "failed to run {program}: program not found" when it is not there. A program given
// with a folder is used as given, with ".exe" tried first when its name lacks it.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace mykestrix::privileged {

// The tool's output on exit code 0: standard output, then standard error (after a line feed
// when both hold text), decoded as UTF-8 with U+FFFD for invalid bytes, white space kept.
// Failures: "failed to run {program}: {system error}" and "{program} failed with status
// {exit-status text}: {trimmed output}".
std::expected<std::string, std::string> run_hidden_command(std::string_view program,
                                                           const std::vector<std::string>& arguments);

// powershell.exe -NoProfile -NonInteractive -ExecutionPolicy Bypass -Command {script}.
std::expected<std::string, std::string> run_hidden_powershell(std::string_view script);

}  // namespace mykestrix::privileged
