#pragma once
// Reading System Restore with the user's rights: whether it is on, and the list of restore
// points, as PowerShell reports them. Changes go to the helper (restore_point_commands.cpp).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/app_error.h"

namespace mykestrix::system {

struct SystemRestorePoint {
  std::uint32_t sequence_number = 0;
  std::string description;
  std::string creation_time;  // the WMI date-time text as PowerShell wrote it
  std::uint32_t event_type = 0;
  std::uint32_t restore_point_type = 0;
};

inline constexpr std::string_view RESTORE_STATUS_SCRIPT = R"(try {
        $status = Get-ComputerRestorePoint -ErrorAction Stop | Out-Null
        Write-Output 'enabled'
    } catch {
        if ($_.Exception.Message -like '*turned off*' -or $_.Exception.Message -like '*disabled*') {
            Write-Output 'disabled'
        } else {
            # Check via registry
            $regPath = 'HKLM:\SOFTWARE\Microsoft\Windows NT\CurrentVersion\SystemRestore'
            $rpSession = Get-ItemProperty -Path $regPath -Name 'RPSessionInterval' -ErrorAction SilentlyContinue
            if ($rpSession -and $rpSession.RPSessionInterval -eq 0) {
                Write-Output 'disabled'
            } else {
                Write-Output 'enabled'
            }
        }
    })";

inline constexpr std::string_view LIST_RESTORE_POINTS_SCRIPT =
    "Get-ComputerRestorePoint | Select-Object SequenceNumber, Description, CreationTime, EventType, RestorePointType "
    "| ConvertTo-Json -Compress";

inline constexpr std::string_view RESTORE_COOLDOWN_SCRIPT =
    "New-ItemProperty -Path 'HKLM:\\Software\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore' -Name "
    "'SystemRestorePointCreationFrequency' -Value 0 -PropertyType DWord -Force";

// PowerShell's answer to the status script: "enabled" anywhere in it.
bool reads_as_enabled(std::string_view output);

// ConvertTo-Json's output: nothing, one object, or an array of them. Errors are the JSON
// reader's text.
std::expected<std::vector<SystemRestorePoint>, std::string> parse_restore_points(std::string_view output);

nlohmann::ordered_json to_json(const std::vector<SystemRestorePoint>& points);

// Runs the status script; AppShell "Failed to check System Restore status" when PowerShell
// cannot start.
AppResult<bool> system_restore_enabled();

// Lists the points, then lifts the creation cooldown (only an elevated run can; a failure
// is logged as a warning and does not hide the list).
AppResult<std::vector<SystemRestorePoint>> list_restore_points();

}  // namespace mykestrix::system
