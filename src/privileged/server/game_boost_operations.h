#pragma once
// Game boost: the fixed table of system tweaks for games that the helper applies and reverts
// with administrator rights, and the list of those it applied during its own run.
#include <cstdint>
#include <string>
#include <string_view>

#include "error/app_error.h"

namespace mykestrix::privileged {

// The tweak's apply message; InvalidInput for "tweak_id" when the identifier (exact,
// case-sensitive) is not in the table, and then nothing is written.
AppResult<std::string> apply_tweak(std::string_view tweak_id);
// The tweak's revert message; reverting a tweak this run never applied writes the same.
AppResult<std::string> revert_tweak(std::string_view tweak_id);
// Reverts what this run applied: "Reverted {n} tweaks successfully, {m} failed".
std::string revert_all_tweaks();

// The CommandFailed error of a PowerShell run that ended with a non-zero exit code: its
// standard error, or when that is empty its standard output, decoded and trimmed.
AppError powershell_failure_error(std::uint32_t exit_code, std::string_view std_out, std::string_view std_err);

}  // namespace mykestrix::privileged
