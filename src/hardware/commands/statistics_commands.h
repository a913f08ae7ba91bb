#pragma once
// The monitoring commands: live statistics, the raw report, the WMI and storage inventories
// and the disk-metadata refresh.
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_registry.h"
#include "hardware/system_stats.h"
#include "wmi/wmi_info.h"

namespace mykestrix::hardware {

// The matching key of a disk name: lower-cased, without "scsi", "disk" and "device", trimmed.
std::string normalize_disk_name(std::string_view name);
// Copies WMI and storage metadata into the disks whose names match.
void merge_disk_metadata(std::vector<DiskStats>& disks, const std::vector<wmi::WmiDiskDrive>& wmi_disks,
                         const std::vector<wmi::PhysicalDiskInfo>& physical_disks);

shell::ShellResult register_statistics_commands(commands::CommandRegistry& registry);

}  // namespace mykestrix::hardware
