#include "privileged/server/dns_operations.h"

#include "json/utf8.h"
#include "platform/process.h"
#include "system/dns/dns_address.h"
#include "system/exit_status.h"
#include "text/unicode.h"

namespace mykestrix::privileged {

// Set-DnsClientServerAddress reports a failure without stopping the script, which would then
// print its success line and exit 0: -ErrorAction Stop ends the run with the cmdlet's error.
// Adapters changed before the failing one stay changed.
const std::string_view RESET_DNS_SCRIPT =
    "$adapters = Get-NetAdapter | Where-Object { $_.Status -eq \"Up\" }; foreach ($adapter in $adapters) { "
    "Set-DnsClientServerAddress -InterfaceIndex $adapter.ifIndex -ResetServerAddresses -ErrorAction Stop; "
    "Write-Host \"Reset DNS for $($adapter.Name)\" }; ipconfig /flushdns | Out-Null; "
    "Write-Host \"DNS reset to automatic (DHCP)\"";

std::string set_dns_script(std::string_view primary, std::string_view secondary) {
  std::string script =
      "$adapters = Get-NetAdapter | Where-Object { $_.Status -eq \"Up\" }; foreach ($adapter in $adapters) { "
      "Set-DnsClientServerAddress -InterfaceIndex $adapter.ifIndex -ErrorAction Stop -ServerAddresses @(\"";
  script += primary;
  script += "\", \"";
  script += secondary;
  script += "\"); Write-Host \"Set DNS for $($adapter.Name) to ";
  script += primary;
  script += ", ";
  script += secondary;
  script += "\" }; ipconfig /flushdns | Out-Null; Write-Host \"DNS applied successfully\"";
  return script;
}

AppResult<std::string> run_powershell(std::string_view script) {
  // Elevated: the tool comes from the system folder only, never from a search path.
  const auto program = platform::system_tool_path("powershell.exe");
  if (!program) {
    return std::unexpected(AppError::io("Failed to execute PowerShell",
                                        ErrorSource::os(platform::sys_error(platform::ERROR_FILE_NOT_FOUND))));
  }
  platform::ProcessOptions options;
  options.program = *program;
  options.args = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command", std::string(script)};
  options.creation_flags = platform::CREATE_NO_WINDOW;
  options.stdin_text = std::string();
  auto finished = platform::run_process(options);
  if (!finished) {
    return std::unexpected(AppError::io("Failed to execute PowerShell", ErrorSource::os(finished.error())));
  }
  const std::string out = json::decode_utf8_lossy(finished->stdout_text);
  if (finished->exit_code == 0) return std::string(text::trim(out));
  const std::string err = json::decode_utf8_lossy(finished->stderr_text);
  const std::string_view trimmed = text::trim(err);
  if (!trimmed.empty()) return std::unexpected(AppError::owned_message(std::string(trimmed)));
  return std::unexpected(AppError::owned_message("PowerShell command failed with status " +
                                                 system::exit_status_text(finished->exit_code)));
}

namespace {

// The script runs on the blocking pool and is waited for without a limit; a task that cannot
// start or that fails answers "{context}: {why}".
AppResult<std::string> run_script_task(runtime::HelperTaskRuntime& runtime, std::string script,
                                       std::string_view context) {
  auto task = runtime::spawn_blocking_task<AppResult<std::string>>(
      runtime, [script = std::move(script)] { return run_powershell(script); });
  if (!task) return std::unexpected(AppError::join(std::string(context), ErrorSource::text(task.error())));
  auto outcome = task->wait();
  if (!outcome) return std::unexpected(AppError::join(std::string(context), ErrorSource::text(outcome.error())));
  return std::move(*outcome);
}

}  // namespace

AppResult<std::string> apply_dns(runtime::HelperTaskRuntime& runtime, std::string_view provider_id,
                                 std::string_view primary, std::string_view secondary) {
  constexpr std::string_view CONTEXT = "Apply DNS task failed";
  if (provider_id == "automatic") return run_script_task(runtime, std::string(RESET_DNS_SCRIPT), CONTEXT);
  // The check again on this side: the helper trusts no caller to have made it.
  if (!system::is_dns_address(primary))
    return std::unexpected(AppError::invalid_input("primary DNS address", "Invalid primary DNS address"));
  if (!system::is_dns_address(secondary))
    return std::unexpected(AppError::invalid_input("secondary DNS address", "Invalid secondary DNS address"));
  return run_script_task(runtime, set_dns_script(primary, secondary), CONTEXT);
}

AppResult<std::string> flush_dns(runtime::HelperTaskRuntime& runtime) {
  return run_script_task(runtime, "ipconfig /flushdns", "Flush DNS task failed");
}

}  // namespace mykestrix::privileged
