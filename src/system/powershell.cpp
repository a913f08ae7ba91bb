#include "system/powershell.h"

#include "json/utf8.h"
#include "platform/log/log.h"
#include "platform/process.h"
#include "system/exit_status.h"
#include "text/unicode.h"

namespace mykestrix::system {

namespace {

// Whatever code page PowerShell wrote in, the text is read as UTF-8.
std::string decoded_trimmed(std::string_view bytes) { return std::string(text::trim(json::decode_utf8_lossy(bytes))); }

}  // namespace

std::expected<PowerShellRun, platform::SysError> start_powershell(std::string_view script) {
  platform::ProcessOptions options;
  options.program = "powershell.exe";
  options.args = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command", std::string(script)};
  options.creation_flags = platform::CREATE_NO_WINDOW;
  auto output = platform::run_process(options);
  if (!output) return std::unexpected(output.error());
  return PowerShellRun{output->exit_code, decoded_trimmed(output->stdout_text), decoded_trimmed(output->stderr_text)};
}

AppResult<std::string> powershell_answer(const PowerShellRun& run, std::string_view log_target) {
  if (run.exit_code != 0) {
    if (!run.stderr_text.empty()) return std::unexpected(AppError::owned_message(run.stderr_text));
    return std::unexpected(
        AppError::owned_message("PowerShell command failed with status " + exit_status_text(run.exit_code)));
  }
  if (!run.stderr_text.empty()) log::warn(log_target, "PowerShell command stderr output: " + run.stderr_text);
  return run.stdout_text;
}

AppResult<std::string> run_powershell(std::string_view script, std::string_view log_target) {
  auto run = start_powershell(script);
  if (!run) return std::unexpected(AppError::io("Failed to execute PowerShell", ErrorSource::os(run.error())));
  return powershell_answer(*run, log_target);
}

}  // namespace mykestrix::system
