#pragma once
// The device inventory: every Plug and Play device WMI knows (Win32_PnPEntity), joined with
// the signed driver installed for it (Win32_PnPSignedDriver) by device ID without regard to
// letter case, optionally without the devices whose driver comes from Microsoft. Texts are
// passed on as WMI delivers them.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/app_error.h"
#include "platform/wmi.h"

namespace mykestrix::wmi {

struct WmiPnpEntity {
  std::optional<std::string> Name, DeviceID;
  std::optional<std::vector<std::string>> HardwareID;
  std::optional<std::string> Manufacturer, ClassGuid, Status;
  std::optional<std::uint32_t> ConfigManagerErrorCode;
};

struct WmiPnpSignedDriver {
  std::optional<std::string> DeviceID, DriverVersion, DriverDate, DriverProviderName, DeviceName, Manufacturer;
};

struct DeviceInventoryEntry {
  std::optional<std::string> Name;
  std::string DeviceID;
  std::vector<std::string> HardwareID;
  std::optional<std::string> Manufacturer, ClassGuid, DriverVersion, DriverDate, DriverProviderName, Status;
  std::optional<std::uint32_t> ConfigManagerErrorCode;
  bool operator==(const DeviceInventoryEntry&) const = default;
};

// Driver rows by their upper-cased device ID; of two rows with the same key the later wins.
using DriverIndex = std::unordered_map<std::string, WmiPnpSignedDriver>;

// Full Unicode upper-case mapping (root locale), the join key of devices and drivers.
std::string device_key(std::string_view device_id);

DriverIndex build_driver_index(std::vector<WmiPnpSignedDriver> drivers);
std::vector<DeviceInventoryEntry> merge_device_inventory(const std::vector<WmiPnpEntity>& devices,
                                                         const DriverIndex& drivers, bool filter_microsoft);

// Blocking: COM, the ROOT\CIMV2 connection and both class queries. A class that cannot be
// read is logged and counts as empty.
AppResult<std::vector<DeviceInventoryEntry>> query_device_inventory(bool filter_microsoft);

// The answer: an array of objects with the ten keys in their fixed order.
nlohmann::ordered_json device_inventory_json(const std::vector<DeviceInventoryEntry>& entries);

}  // namespace mykestrix::wmi
