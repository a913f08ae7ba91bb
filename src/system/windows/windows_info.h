#pragma once
// Small facts about the machine, read with the user's rights.
#include <string>
#include <string_view>

#include "error/app_error.h"

namespace mykestrix::system {

inline constexpr std::string_view WINDOWS_LOG_TARGET = "mykestrix_lib::system::windows";

// The 188-character script that asks whether this process's token is an administrator's.
inline constexpr std::string_view ADMIN_CHECK_SCRIPT =
    "$principal = New-Object Security.Principal.WindowsPrincipal([Security.Principal.WindowsIdentity]::GetCurrent()); "
    "$principal.IsInRole([Security.Principal.WindowsBuiltInRole]::Administrator)";
inline constexpr std::string_view WINDOWS_VERSION_SCRIPT = "[System.Environment]::OSVersion.Version.ToString()";

// %COMPUTERNAME% unchanged.
AppResult<std::string> computer_name();

// The user's Documents folder as the shell reports it (redirected folders included).
AppResult<std::string> documents_dir();

// Starts explorer.exe on the path exactly as given, without waiting; an empty or blank path is
// refused before anything starts.
AppResult<void> open_in_explorer(std::string_view path);

// run_powershell with this module's records: a Debug record before the run (the script is not
// logged) and an Error record when PowerShell cannot start.
AppResult<std::string> run_typed_powershell(std::string_view script);

// PowerShell's answer to the administrator check: "true" in any ASCII case, after trimming.
bool reads_as_true(std::string_view answer);

}  // namespace mykestrix::system
