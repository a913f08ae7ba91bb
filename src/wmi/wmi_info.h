#pragma once
// The WMI hardware inventory (seven ROOT\CIMV2 classes) and the storage inventory
// (MSFT_PhysicalDisk with MSFT_Disk numbering, falling back to Win32_DiskDrive). The query
// functions block and belong on the blocking pool; each initialises COM on its thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/app_error.h"
#include "platform/wmi.h"
#include "wmi/wmi_rows.h"

namespace mykestrix::wmi {

inline constexpr std::string_view LOG_TARGET = "mykestrix_lib::wmi::wmi_info";

// Row records carry the WMI property names as field names (and as JSON keys).
struct WmiComputerSystem {
  std::optional<std::string> Manufacturer, Model, Name, SystemType;
  std::optional<std::uint64_t> TotalPhysicalMemory;
  std::optional<std::string> UserName, SystemSKUNumber;
};
struct WmiOperatingSystem {
  std::optional<std::string> Caption, Version, BuildNumber, OSArchitecture;
  std::optional<std::uint64_t> TotalVisibleMemorySize, FreePhysicalMemory;
  std::optional<std::string> RegisteredUser;
};
struct WmiProcessor {
  std::optional<std::string> Name;
  std::optional<std::uint32_t> NumberOfCores, NumberOfLogicalProcessors, MaxClockSpeed;
  std::optional<std::uint16_t> LoadPercentage;
  std::optional<std::string> SocketDesignation;
};
struct WmiVideoController {
  std::optional<std::string> Name;
  std::optional<std::uint64_t> AdapterRAM;
  std::optional<std::string> DriverVersion, VideoProcessor;
};
struct WmiBios {
  std::optional<std::string> Manufacturer, SerialNumber, Version, Name, ReleaseDate;
};
struct WmiDiskDrive {
  std::optional<std::uint32_t> Index;
  std::optional<std::string> Model;
  std::optional<std::uint64_t> Size;
  std::optional<std::string> InterfaceType, MediaType, FirmwareRevision;
};
struct WmiPhysicalMemory {
  std::optional<std::uint64_t> Capacity;
  std::optional<std::uint32_t> Speed;
  std::optional<std::string> DeviceLocator;
  std::optional<std::uint32_t> ConfiguredClockSpeed;
  std::optional<std::string> Manufacturer, PartNumber;
  std::optional<std::uint16_t> SMBIOSMemoryType;
};

struct WmiHardwareInventory {
  WmiComputerSystem system;
  WmiOperatingSystem os;
  WmiProcessor cpu;
  std::vector<WmiVideoController> gpu;
  WmiBios bios;
  std::vector<WmiDiskDrive> disks;
  std::vector<WmiPhysicalMemory> memory;
};

// One class query: every failure (query, enumeration, an unreadable row) is logged as
// "WMI query failed for {class}: {error}" and gives an empty list.
template <typename T>
std::vector<T> query_wmi_class(const platform::wmi::Connection& connection, std::string_view class_name,
                               std::string_view wql);

AppResult<WmiHardwareInventory> query_wmi_hardware_inventory();
std::string write_wmi_hardware_inventory(const WmiHardwareInventory& inventory);

// The storage inventory.
struct PhysicalDiskInfo {
  std::optional<std::uint32_t> device_id;
  std::string operational_status;
  std::string health_status;
  std::string model;
  std::string firmware_version;
  std::string bus_type;
  std::string media_type;
  std::uint64_t size = 0;
};

std::optional<std::string> pick_disk_name(const std::optional<std::string>& first,
                                          const std::optional<std::string>& second);
std::string disk_match_key(std::string_view text);

AppResult<std::vector<PhysicalDiskInfo>> query_storage_inventory();
// {"disks": [...]}
std::string write_storage_info(const std::vector<PhysicalDiskInfo>& disks);

}  // namespace mykestrix::wmi
