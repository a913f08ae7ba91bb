#pragma once
// The machine's disks as /sys/block lists them, named alike wherever they are reported (the
// sensor report and the WMI disk classes), so the two can be matched by name.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/sysfs/sysfs.h"

namespace mykestrix::sysfs {

struct Disk {
  std::string device;                 // the kernel's name: "nvme0n1", "sda", "vda"
  std::string model;                  // device/model, or "Generic Disk <device>" when the kernel has none
  std::optional<std::string> serial;  // as the device reports it
  std::optional<std::string> firmware;
  std::uint64_t size_bytes = 0;
  bool rotational = false;
  bool removable = false;
  bool nvme = false;
  std::filesystem::path device_path;  // where the device link leads (empty when it cannot be resolved)
};

// The real disks in name order: loop, RAM, zram, device-mapper, md, optical, floppy and
// network block devices are left out, and so are devices of no size.
std::vector<Disk> real_disks(const SysRoot& root);

// The share of the disk's mounted file systems in use, in percent, counted as df counts it
// (used / (used + available to users)), each file system once however often it is mounted.
// Nothing when none of its file systems is mounted.
std::optional<double> used_space_percent(const SysRoot& root, const Disk& disk);

}  // namespace mykestrix::sysfs
