#pragma once
// The diagnostic reports and the Windows tool shortcuts: the report scripts, the table of
// tools and their launch through the Windows shell.
#include <optional>
#include <string>
#include <string_view>

#include "error/app_error.h"

namespace mykestrix::system {

inline constexpr std::string_view DIAGNOSTICS_LOG_TARGET = "mykestrix_lib::system::diagnostics";

// What tells the two reports apart.
struct ReportKind {
  std::string_view powercfg_switch;  // "/batteryreport"
  std::string_view file_prefix;      // "battery-report-"
  std::string_view error_text;       // written by the script when powercfg made no file
  std::string_view task_name;        // a failed blocking task answers "{} task failed"
};

inline constexpr ReportKind BATTERY_REPORT{"/batteryreport", "battery-report-", "Failed to create battery report",
                                           "Create battery report"};
inline constexpr ReportKind SLEEP_STUDY_REPORT{"/sleepstudy", "sleepstudy-", "Failed to create sleep study report",
                                               "Create sleep study report"};

// The one-line script: makes %USERPROFILE%\Documents\MyKestrix\Diagnostics, lets powercfg
// write the report into it under a time-stamped name and prints the report's path.
std::string report_script(const ReportKind& kind);

// Runs the report script (blocking); the trimmed output, whose last line is the path.
AppResult<std::string> create_report(const ReportKind& kind);

// The program file of a Windows tool identifier ("registry-editor" -> "regedit.exe"), and
// whether it lives in System32 (all but the Registry Editor) or the Windows folder itself.
struct WindowsTool {
  std::string_view id;
  std::string_view program;
  bool in_system32 = true;
};
std::optional<WindowsTool> find_windows_tool_entry(std::string_view tool_id);

// Opens the tool through the Windows shell, not waiting for it (blocking while the shell
// starts it). Fails without SystemRoot or when ShellExecuteW answers 32 or less.
AppResult<void> launch_windows_tool(const WindowsTool& tool);

}  // namespace mykestrix::system
