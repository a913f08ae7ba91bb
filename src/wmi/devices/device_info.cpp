#include "wmi/devices/device_info.h"

#include <fmt/format.h>

#include "platform/log/log.h"
#include "text/unicode.h"
#include "wmi/wmi_rows.h"

namespace mykestrix::wmi {
namespace {

using platform::wmi::Variant;

constexpr std::string_view kWmiInfoTarget = "mykestrix_lib::wmi::wmi_info";
constexpr std::string_view kEntityQuery =
    "SELECT Name, DeviceID, HardwareID, Manufacturer, ClassGuid, Status, ConfigManagerErrorCode FROM Win32_PnPEntity";
constexpr std::string_view kDriverQuery =
    "SELECT DeviceID, DriverVersion, DriverDate, DriverProviderName, DeviceName, Manufacturer FROM "
    "Win32_PnPSignedDriver";

// WMI's string array; a null or empty value gives an absent list.
std::expected<std::optional<std::vector<std::string>>, WmiError> read_text_list(const Row& row, std::string_view name) {
  auto p = row.get(name);
  if (!p) return std::unexpected(p.error());
  if (p->value.is_empty_or_null()) return std::optional<std::vector<std::string>>();
  if (p->value.kind != Variant::Kind::Array)
    return std::unexpected(WmiError{0, "property " + std::string(name) + " holds no array of texts"});
  std::vector<std::string> out;
  out.reserve(p->value.array.size());
  for (const auto& item : p->value.array) {
    if (item.kind != Variant::Kind::String)
      return std::unexpected(
          WmiError{0, "property " + std::string(name) + " holds an array with an element that is not a text"});
    out.push_back(item.text);
  }
  return out;
}

// Reads each named text field in turn; the first failure is the row's.
template <class Record>
std::expected<void, WmiError> read_texts(
    const Row& row, Record& record,
    std::initializer_list<std::pair<std::string_view, std::optional<std::string> Record::*>> fields) {
  for (const auto& [name, member] : fields) {
    auto value = read_text(row, name);
    if (!value) return std::unexpected(value.error());
    record.*member = std::move(*value);
  }
  return {};
}

std::expected<WmiPnpEntity, WmiError> read_entity(const Row& row) {
  WmiPnpEntity e;
  if (auto r = read_texts(row, e,
                          {{"Name", &WmiPnpEntity::Name},
                           {"DeviceID", &WmiPnpEntity::DeviceID},
                           {"Manufacturer", &WmiPnpEntity::Manufacturer},
                           {"ClassGuid", &WmiPnpEntity::ClassGuid},
                           {"Status", &WmiPnpEntity::Status}});
      !r)
    return std::unexpected(r.error());
  auto ids = read_text_list(row, "HardwareID");
  if (!ids) return std::unexpected(ids.error());
  e.HardwareID = std::move(*ids);
  auto code = read_u32(row, "ConfigManagerErrorCode");
  if (!code) return std::unexpected(code.error());
  e.ConfigManagerErrorCode = *code;
  return e;
}

std::expected<WmiPnpSignedDriver, WmiError> read_driver(const Row& row) {
  WmiPnpSignedDriver d;
  if (auto r = read_texts(row, d,
                          {{"DeviceID", &WmiPnpSignedDriver::DeviceID},
                           {"DriverVersion", &WmiPnpSignedDriver::DriverVersion},
                           {"DriverDate", &WmiPnpSignedDriver::DriverDate},
                           {"DriverProviderName", &WmiPnpSignedDriver::DriverProviderName},
                           {"DeviceName", &WmiPnpSignedDriver::DeviceName},
                           {"Manufacturer", &WmiPnpSignedDriver::Manufacturer}});
      !r)
    return std::unexpected(r.error());
  return d;
}

// One class; every failure is logged and gives an empty list.
template <class T, class ReadFn>
std::vector<T> query_class(const platform::wmi::Connection& connection, std::string_view class_name,
                           std::string_view wql, ReadFn read) {
  auto rows = query_rows<T>(connection, wql, read);
  if (rows) return std::move(*rows);
  log::warn(kWmiInfoTarget, fmt::format("WMI query failed for {}: {}", class_name, rows.error().to_string()));
  return {};
}

nlohmann::ordered_json optional_json(const std::optional<std::string>& v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

}  // namespace

std::string device_key(std::string_view device_id) { return text::to_upper(device_id); }

DriverIndex build_driver_index(std::vector<WmiPnpSignedDriver> drivers) {
  DriverIndex index;
  index.reserve(drivers.size());
  for (auto& driver : drivers) {
    if (!driver.DeviceID) continue;
    std::string key = device_key(*driver.DeviceID);
    index.insert_or_assign(std::move(key), std::move(driver));
  }
  return index;
}

std::vector<DeviceInventoryEntry> merge_device_inventory(const std::vector<WmiPnpEntity>& devices,
                                                         const DriverIndex& drivers, bool filter_microsoft) {
  std::vector<DeviceInventoryEntry> entries;
  entries.reserve(devices.size());
  for (const auto& device : devices) {
    if (!device.DeviceID) continue;
    const WmiPnpSignedDriver* driver = nullptr;
    if (!drivers.empty()) {
      auto found = drivers.find(device_key(*device.DeviceID));
      if (found != drivers.end()) driver = &found->second;
    }
    const std::optional<std::string> provider = driver ? driver->DriverProviderName : std::nullopt;
    const std::optional<std::string> name = device.Name ? device.Name : (driver ? driver->DeviceName : std::nullopt);
    if (filter_microsoft) {
      if (provider && text::to_lower(*provider).find("microsoft") != std::string::npos) continue;
      if (!name) continue;
    }
    DeviceInventoryEntry entry;
    entry.Name = name;
    entry.DeviceID = *device.DeviceID;
    entry.HardwareID = device.HardwareID.value_or(std::vector<std::string>{});
    entry.Manufacturer = device.Manufacturer ? device.Manufacturer : (driver ? driver->Manufacturer : std::nullopt);
    entry.ClassGuid = device.ClassGuid;
    if (driver) {
      entry.DriverVersion = driver->DriverVersion;
      entry.DriverDate = driver->DriverDate;
      entry.DriverProviderName = driver->DriverProviderName;
    }
    entry.Status = device.Status;
    entry.ConfigManagerErrorCode = device.ConfigManagerErrorCode;
    entries.push_back(std::move(entry));
  }
  return entries;
}

AppResult<std::vector<DeviceInventoryEntry>> query_device_inventory(bool filter_microsoft) {
  if (auto com = platform::wmi::initialize_com(); !com)
    return std::unexpected(
        AppError::wmi("Failed to initialize COM library", ErrorSource::text(com.error().to_string())));
  auto connection = platform::wmi::Connection::connect("ROOT\\CIMV2");
  if (!connection) {
    return std::unexpected(
        AppError::wmi("Failed to initialize WMI connection", ErrorSource::text(connection.error().to_string())));
  }
  auto devices = query_class<WmiPnpEntity>(*connection, "Win32_PnPEntity", kEntityQuery, read_entity);
  auto drivers = query_class<WmiPnpSignedDriver>(*connection, "Win32_PnPSignedDriver", kDriverQuery, read_driver);
  const DriverIndex index = build_driver_index(std::move(drivers));
  return merge_device_inventory(devices, index, filter_microsoft);
}

nlohmann::ordered_json device_inventory_json(const std::vector<DeviceInventoryEntry>& entries) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& e : entries) {
    nlohmann::ordered_json item = nlohmann::ordered_json::object();
    item["Name"] = optional_json(e.Name);
    item["DeviceID"] = e.DeviceID;
    item["HardwareID"] = e.HardwareID;
    item["Manufacturer"] = optional_json(e.Manufacturer);
    item["ClassGuid"] = optional_json(e.ClassGuid);
    item["DriverVersion"] = optional_json(e.DriverVersion);
    item["DriverDate"] = optional_json(e.DriverDate);
    item["DriverProviderName"] = optional_json(e.DriverProviderName);
    item["Status"] = optional_json(e.Status);
    item["ConfigManagerErrorCode"] =
        e.ConfigManagerErrorCode ? nlohmann::ordered_json(*e.ConfigManagerErrorCode) : nlohmann::ordered_json(nullptr);
    out.push_back(std::move(item));
  }
  return out;
}

}  // namespace mykestrix::wmi
