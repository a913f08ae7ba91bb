#include "system/diagnostics/diagnostics.h"

#include <array>

#include <fmt/format.h>

#include "platform/elevation.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "system/powershell.h"

namespace mykestrix::system {

namespace {

constexpr std::array<WindowsTool, 8> WINDOWS_TOOLS{{
    {"control-panel", "control.exe", true},
    {"device-manager", "devmgmt.msc", true},
    {"remote-desktop", "mstsc.exe", true},
    {"restore-points", "SystemPropertiesProtection.exe", true},
    {"registry-editor", "regedit.exe", false},
    {"display-settings", "desk.cpl", true},
    {"system-properties", "sysdm.cpl", true},
    {"system-information", "msinfo32.exe", true},
}};

}  // namespace

std::string report_script(const ReportKind& kind) {
  // The folder text ends in a backslash and the path adds another: the pages find the path
  // in the answer either way, so the doubled separator stays as Windows accepts it.
  return fmt::format(
      "$outputFolder = \"$env:USERPROFILE\\Documents\\MyKestrix\\Diagnostics\\\"; "
      "if (-not (Test-Path $outputFolder)) {{ New-Item -ItemType Directory -Path $outputFolder -Force | Out-Null }}; "
      "$reportPath = \"$outputFolder\\{}$(Get-Date -Format 'yyyyMMdd-HHmmss').html\"; "
      "powercfg {} /output \"$reportPath\"; "
      "if (Test-Path \"$reportPath\") {{ Write-Output \"$reportPath\" }} else {{ Write-Error \"{}\"; exit 1 }}",
      kind.file_prefix, kind.powercfg_switch, kind.error_text);
}

AppResult<std::string> create_report(const ReportKind& kind) {
  return run_powershell(report_script(kind), DIAGNOSTICS_LOG_TARGET);
}

std::optional<WindowsTool> find_windows_tool_entry(std::string_view tool_id) {
  for (const WindowsTool& tool : WINDOWS_TOOLS) {
    if (tool.id == tool_id) return tool;
  }
  return std::nullopt;
}

AppResult<void> launch_windows_tool(const WindowsTool& tool) {
  const std::optional<std::string> root = platform::get_env("SystemRoot");
  if (!root) return std::unexpected(AppError::owned_message("SystemRoot environment variable is not set"));
  std::string path = *root;
  if (tool.in_system32) path = platform::windows_path_join(path, "System32");
  path = platform::windows_path_join(path, tool.program);
  platform::ShellExecuteRequest request;
  request.file = path;
  auto started = platform::shell_execute(request);
  if (!started) {
    return std::unexpected(AppError::owned_message(fmt::format(
        "Failed to launch Windows tool via shell: ShellExecuteW returned {} for {}", started.error().code, path)));
  }
  return {};
}

}  // namespace mykestrix::system
