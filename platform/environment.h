#pragma once
// The process environment as Windows programs see it. Names compare case-insensitively for
// the Windows-style variables. Variables Windows always defines (USERPROFILE, APPDATA,
// LOCALAPPDATA, TEMP, TMP, SystemRoot, windir, SystemDrive, ProgramFiles,
// ProgramFiles(x86), ProgramData, ALLUSERSPROFILE, PUBLIC, USERNAME, COMPUTERNAME,
// HOMEDRIVE, HOMEPATH) are answered from the machine profile when the process environment
// lacks them.
//
// On this machine the profile's machine.json may hold an "environment" object that the
// process environment does not override: a text is the variable's value, null makes the
// variable absent (a machine without SystemRoot or COMPUTERNAME).
#include <optional>
#include <string>
#include <string_view>

namespace mykestrix::platform {

std::optional<std::string> get_env(std::string_view name);
void set_env(std::string_view name, std::string_view value);
void unset_env(std::string_view name);

// Replaces every %NAME% with get_env(NAME), as ExpandEnvironmentStrings does; an unknown
// name is left as written.
std::string expand_env_strings(std::string_view text);

}  // namespace mykestrix::platform
