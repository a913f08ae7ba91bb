#pragma once
// System Restore on drive C: and its restore points, carried out elevated through PowerShell
// and vssadmin. Each operation runs to its end; a failure is the tool's failure text.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace mykestrix::privileged {

// Sets SystemRestorePointCreationFrequency to 0, so a new restore point is never refused for
// coming too soon after the last one.
inline constexpr std::string_view CREATION_FREQUENCY_STATEMENT =
    "New-ItemProperty -Path 'HKLM:\\Software\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore' "
    "-Name 'SystemRestorePointCreationFrequency' -Value 0 -PropertyType DWord -Force";

// The text as a single-quoted PowerShell string that is never expanded: each single quote,
// the typographic ones (U+2018 to U+201B) included, is doubled.
std::string powershell_literal(std::string_view text);

// The scripts of the PowerShell runs.
std::string create_restore_point_script(std::string_view description);
std::string restore_restore_point_script(std::uint32_t sequence_number);

std::expected<void, std::string> enable_system_restore();
std::expected<void, std::string> create_restore_point(std::string_view description);
std::expected<void, std::string> restore_restore_point(std::uint32_t sequence_number);
// vssadmin deletes every shadow copy; only when it succeeded is the frequency reset.
std::expected<void, std::string> delete_all_restore_points();

}  // namespace mykestrix::privileged
