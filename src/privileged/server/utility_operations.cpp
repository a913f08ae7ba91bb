#include "privileged/server/utility_operations.h"

#include <array>
#include <utility>

#include "error/app_error.h"
#include "platform/process.h"
#include "privileged/server/hidden_command.h"
#include "privileged/server/temp_cleanup.h"

namespace mykestrix::privileged {

namespace {

constexpr std::string_view TEMP_CLEANUP = "temp-cleanup";

constexpr std::array<std::pair<std::string_view, std::string_view>, 13> SYSTEM_UTILITIES{{
    {"sfc", "sfc /scannow"},
    {"dism", "DISM /Online /Cleanup-Image /RestoreHealth"},
    {"chkdsk", "chkdsk C: /f /r /x"},
    {"reset-ip", "netsh int ip reset"},
    {"renew-ip", "ipconfig /renew"},
    {"release-ip", "ipconfig /release"},
    {"flush-dns", "ipconfig /flushdns"},
    {"reset-winsock", "netsh winsock reset"},
    {"gpupdate", "gpupdate /force"},
    {"powerplan", "powercfg /getactivescheme"},
    {"power-list", "powercfg /list"},
    {"defrag-analyze", "defrag C: /A"},
    {"disk-cleanup", "Start-Process cleanmgr.exe -ArgumentList '/sagerun:1'; Write-Output 'Disk Cleanup launched'"},
}};

}  // namespace

std::optional<std::string_view> system_utility_script(std::string_view command_id) {
  for (const auto& [id, script] : SYSTEM_UTILITIES) {
    if (id == command_id) return script;
  }
  return std::nullopt;
}

std::expected<std::string, std::string> run_system_utility(std::string_view command_id) {
  // Emptying TEMP is done here rather than by a forced, recursive Remove-Item run elevated,
  // which would follow links out of the folder.
  if (command_id == TEMP_CLEANUP) return clear_temp_folder();
  const auto script = system_utility_script(command_id);
  if (!script) return std::unexpected(AppError::invalid_input("system utility", "Unknown system utility").to_string());
  return run_hidden_powershell(*script);
}

std::expected<std::string, std::string> schedule_memory_diagnostic() {
  constexpr std::string_view failure = "failed to schedule Windows Memory Diagnostic: ";
  const auto program = platform::system_tool_path("MdSched.exe");
  if (!program)
    return std::unexpected(std::string(failure) + platform::sys_error(platform::ERROR_FILE_NOT_FOUND).display());
  platform::ProcessOptions options;
  options.program = *program;
  auto started = platform::spawn_detached(options);
  if (!started) return std::unexpected(std::string(failure) + started.error().display());
  return std::string("Windows Memory Diagnostic has been scheduled to run on next restart.");
}

std::expected<bool, std::string> kill_process(std::uint32_t pid) {
  auto killed = run_hidden_command("taskkill", {"/PID", std::to_string(pid), "/F"});
  if (!killed) return std::unexpected(killed.error());
  return true;
}

}  // namespace mykestrix::privileged
