// The disk classes of this machine, one instance per disk of /sys/block, numbered in name
// order and named as the sensor report names them, so the two can be joined by model.
#include <cstdint>
#include <string>

#include "platform/linux/wmi_live.h"
#include "platform/linux/sysfs/disks.h"

namespace mykestrix::platform::wmi::live {
namespace {

using nlohmann::json;

enum class Bus { Unknown, Scsi, Usb, Sata, Mmc, Nvme };

Bus bus_of(const sysfs::Disk& disk) {
  const std::string path = disk.device_path.string();
  if (disk.nvme) return Bus::Nvme;
  if (path.find("/usb") != std::string::npos) return Bus::Usb;
  if (path.find("/ata") != std::string::npos) return Bus::Sata;
  if (disk.device.rfind("mmcblk", 0) == 0) return Bus::Mmc;
  // Virtual disks (virtio) and SAS/SCSI hosts show as SCSI disks on Windows.
  if (path.find("virtio") != std::string::npos || path.find("/host") != std::string::npos) return Bus::Scsi;
  return Bus::Unknown;
}

// Win32_DiskDrive.InterfaceType: Windows reports NVMe disks behind its SCSI port driver.
json interface_type(Bus bus) {
  switch (bus) {
    case Bus::Nvme:
    case Bus::Scsi:
      return "SCSI";
    case Bus::Usb:
      return "USB";
    case Bus::Sata:
      return "IDE";
    case Bus::Mmc:
      return "SCSI";
    case Bus::Unknown:
      break;
  }
  return nullptr;
}

// MSFT_PhysicalDisk.BusType numbers.
int bus_type(Bus bus) {
  switch (bus) {
    case Bus::Scsi:
      return 1;
    case Bus::Usb:
      return 7;
    case Bus::Sata:
      return 11;
    case Bus::Mmc:
      return 13;
    case Bus::Nvme:
      return 17;
    case Bus::Unknown:
      break;
  }
  return 0;
}

// MSFT_PhysicalDisk.OperationalStatus: a disk the kernel has taken offline is reported so;
// any other disk it lists answers.
json operational_status(const sysfs::SysRoot& root, const sysfs::Disk& disk) {
  const auto state = root.text("/sys/block/" + disk.device + "/device/state");
  if (state && (*state == "offline" || *state == "dead" || *state == "blocked")) return json::array({0xD013});
  return json::array({2});
}

json optional_text(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

}  // namespace

json disk_drives(const sysfs::SysRoot& root) {
  json instances = json::array();
  std::uint32_t index = 0;
  for (const sysfs::Disk& disk : sysfs::real_disks(root)) {
    instances.push_back({{"Index", index++},
                         {"Model", disk.model},
                         {"Size", disk.size_bytes},
                         {"InterfaceType", interface_type(bus_of(disk))},
                         {"MediaType", disk.removable ? "Removable Media" : "Fixed hard disk media"},
                         {"FirmwareRevision", optional_text(disk.firmware)},
                         {"SerialNumber", optional_text(disk.serial)}});
  }
  return {{"properties",
           {{"Index", "uint32"},
            {"Model", "string"},
            {"Size", "uint64"},
            {"InterfaceType", "string"},
            {"MediaType", "string"},
            {"FirmwareRevision", "string"},
            {"SerialNumber", "string"}}},
          {"instances", instances}};
}

json storage_physical_disks(const sysfs::SysRoot& root) {
  json instances = json::array();
  std::uint32_t index = 0;
  for (const sysfs::Disk& disk : sysfs::real_disks(root)) {
    // Health needs the drive's own reports (SMART), which the kernel does not hand out:
    // HealthStatus stays unknown rather than claimed healthy.
    instances.push_back({{"DeviceId", std::to_string(index++)},
                         {"FriendlyName", disk.model},
                         {"Model", disk.model},
                         {"FirmwareVersion", optional_text(disk.firmware)},
                         {"SerialNumber", optional_text(disk.serial)},
                         {"Size", disk.size_bytes},
                         {"BusType", bus_type(bus_of(disk))},
                         {"MediaType", disk.rotational ? 3 : 4},
                         {"HealthStatus", nullptr},
                         {"OperationalStatus", operational_status(root, disk)}});
  }
  return {{"properties",
           {{"DeviceId", "string"},
            {"FriendlyName", "string"},
            {"Model", "string"},
            {"FirmwareVersion", "string"},
            {"SerialNumber", "string"},
            {"Size", "uint64"},
            {"BusType", "uint16"},
            {"MediaType", "uint16"},
            {"HealthStatus", "uint16"},
            {"OperationalStatus", "uint16[]"}}},
          {"instances", instances}};
}

json storage_disks(const sysfs::SysRoot& root) {
  json instances = json::array();
  std::uint32_t number = 0;
  for (const sysfs::Disk& disk : sysfs::real_disks(root)) {
    instances.push_back({{"Number", number++}, {"FriendlyName", disk.model}, {"Model", disk.model}});
  }
  return {{"properties", {{"Number", "uint32"}, {"FriendlyName", "string"}, {"Model", "string"}}},
          {"instances", instances}};
}

}  // namespace mykestrix::platform::wmi::live
