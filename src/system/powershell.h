#pragma once
// run_powershell: the one way the application's maintenance commands run a PowerShell script
// with the user's rights, and read its answer. Privileged scripts never run here: they go to
// the helper, which has a runner of its own.
//
// powershell.exe is found by the Windows program search and gets "-NoProfile",
// "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command" and the script as one argument,
// CREATE_NO_WINDOW and an empty standard input. Both outputs are decoded as UTF-8 (invalid bytes
// become U+FFFD) and trimmed of Unicode white space. The call blocks until PowerShell exits:
// call it on the blocking pool.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "error/app_error.h"
#include "platform/sys_error.h"

namespace mykestrix::system {

// One finished run, its outputs decoded and trimmed.
struct PowerShellRun {
  std::uint32_t exit_code = 0;
  std::string stdout_text;
  std::string stderr_text;
};

// Starts PowerShell on the script and waits; the system error when it cannot start.
std::expected<PowerShellRun, platform::SysError> start_powershell(std::string_view script);

// The answer of a finished run: exit 0 gives the standard output (a Warning record
// "PowerShell command stderr output: {}" under `log_target` when standard error is not empty);
// any other code fails with the standard error, or with "PowerShell command failed with status
// {}" and the exit-status text when it is empty.
AppResult<std::string> powershell_answer(const PowerShellRun& run, std::string_view log_target);

// start_powershell, then powershell_answer; a start failure is Io "Failed to execute PowerShell".
AppResult<std::string> run_powershell(std::string_view script, std::string_view log_target);

}  // namespace mykestrix::system
