// The storage inventory: MSFT_PhysicalDisk of the storage namespace, numbered from MSFT_Disk,
// or Win32_DiskDrive when that namespace cannot be used or lists no disk.
#include <charconv>
#include <fmt/format.h>

#include "json/writer.h"
#include "platform/log/log.h"
#include "text/unicode.h"
#include "wmi/wmi_info.h"

namespace mykestrix::wmi {
namespace {

using platform::wmi::Connection;

struct MsftPhysicalDisk {
  std::optional<std::string> DeviceId, FriendlyName, Model, FirmwareVersion;
  std::optional<std::uint64_t> Size;
  std::optional<std::uint16_t> BusType, MediaType, HealthStatus;
  std::optional<std::vector<std::uint16_t>> OperationalStatus;
};

struct MsftDisk {
  std::optional<std::uint32_t> Number;
  std::optional<std::string> FriendlyName, Model;
};

std::expected<MsftPhysicalDisk, WmiError> read_physical_disk(const Row& row) {
  MsftPhysicalDisk d;
  std::optional<WmiError> error;
  const auto take = [&](auto& field, auto result) {
    if (error) return;
    if (!result)
      error = result.error();
    else
      field = std::move(*result);
  };
  take(d.DeviceId, read_text(row, "DeviceId"));
  take(d.FriendlyName, read_text(row, "FriendlyName"));
  take(d.Model, read_text(row, "Model"));
  take(d.FirmwareVersion, read_text(row, "FirmwareVersion"));
  take(d.Size, read_u64(row, "Size"));
  take(d.BusType, read_u16(row, "BusType"));
  take(d.MediaType, read_u16(row, "MediaType"));
  take(d.HealthStatus, read_u16(row, "HealthStatus"));
  take(d.OperationalStatus, read_u16_list(row, "OperationalStatus"));
  if (error) return std::unexpected(*error);
  return d;
}

std::expected<MsftDisk, WmiError> read_disk(const Row& row) {
  MsftDisk d;
  auto number = read_u32(row, "Number");
  if (!number) return std::unexpected(number.error());
  auto friendly = read_text(row, "FriendlyName");
  if (!friendly) return std::unexpected(friendly.error());
  auto model = read_text(row, "Model");
  if (!model) return std::unexpected(model.error());
  d.Number = *number;
  d.FriendlyName = std::move(*friendly);
  d.Model = std::move(*model);
  return d;
}

const char* operational_status_text(std::uint16_t code) {
  static const char* const LOW[] = {nullptr,
                                    "Other",
                                    "OK",
                                    "Degraded",
                                    "Stressed",
                                    "Predictive Failure",
                                    "Error",
                                    "Non-Recoverable Error",
                                    "Starting",
                                    "Stopping",
                                    "Stopped",
                                    "InService",
                                    "No Contact",
                                    "Lost Communication",
                                    "Aborted",
                                    "Dormant",
                                    "Supporting Entity in Error",
                                    "Completed",
                                    "Power Mode",
                                    "Relocating"};
  if (code < std::size(LOW)) return LOW[code];
  switch (code) {
    case 0xD010:
      return "Online";
    case 0xD011:
      return "Not Ready";
    case 0xD012:
      return "No Media";
    case 0xD013:
      return "Offline";
    case 0xD014:
      return "Failed";
    default:
      return nullptr;
  }
}

const char* bus_type_text(std::uint16_t code) {
  static const char* const NAMES[] = {
      nullptr,  "SCSI",  "ATAPI", "ATA",  "1394", "SSA", "Fibre Channel", "USB",
      "RAID",   "iSCSI", "SAS",   "SATA", "SD",   "MMC", "Virtual",       "File Backed Virtual",
      "Spaces", "NVMe",  "SCM",   "UFS"};
  return code < std::size(NAMES) ? NAMES[code] : nullptr;
}

std::string trimmed_or_unknown(const std::optional<std::string>& text) {
  if (text) {
    const std::string_view t = text::trim(*text);
    if (!t.empty()) return std::string(t);
  }
  return "Unknown";
}

std::optional<std::uint32_t> parse_device_id(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string_view t = text::trim(*text);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return value;
}

PhysicalDiskInfo convert(const MsftPhysicalDisk& row) {
  PhysicalDiskInfo d;
  d.device_id = parse_device_id(row.DeviceId);
  std::string statuses;
  if (row.OperationalStatus) {
    for (std::uint16_t code : *row.OperationalStatus) {
      if (const char* text = operational_status_text(code)) {
        if (!statuses.empty()) statuses += ", ";
        statuses += text;
      }
    }
  }
  d.operational_status = statuses.empty() ? "Unknown" : statuses;
  const std::uint16_t health = row.HealthStatus.value_or(0xFFFF);
  d.health_status = health == 0 ? "Healthy" : health == 1 ? "Warning" : health == 2 ? "Unhealthy" : "Unknown";
  d.model = pick_disk_name(row.Model, row.FriendlyName).value_or("Unknown");
  d.firmware_version = trimmed_or_unknown(row.FirmwareVersion);
  const char* bus = row.BusType ? bus_type_text(*row.BusType) : nullptr;
  d.bus_type = bus ? bus : "Unknown";
  if (!row.MediaType) {
    d.media_type = "Unknown";
  } else {
    d.media_type = *row.MediaType == 3   ? "HDD"
                   : *row.MediaType == 4 ? "SSD"
                   : *row.MediaType == 5 ? "SCM"
                                         : "Unspecified";
  }
  d.size = row.Size.value_or(0);
  return d;
}

PhysicalDiskInfo convert(const WmiDiskDrive& row) {
  PhysicalDiskInfo d;
  d.device_id = row.Index;
  d.operational_status = "OK";
  d.health_status = "Healthy";
  d.model = trimmed_or_unknown(row.Model);
  d.firmware_version = trimmed_or_unknown(row.FirmwareRevision);
  d.bus_type = trimmed_or_unknown(row.InterfaceType);
  d.media_type = trimmed_or_unknown(row.MediaType);
  d.size = row.Size.value_or(0);
  return d;
}

void assign_disk_numbers(const Connection& connection, std::vector<PhysicalDiskInfo>& disks) {
  auto rows = query_rows<MsftDisk>(connection, "SELECT Number, FriendlyName, Model FROM MSFT_Disk", read_disk);
  if (!rows) {
    log::debug(LOG_TARGET, "MSFT_Disk unavailable, skipping disk numbering: " + rows.error().to_string());
    return;
  }
  std::vector<std::pair<std::optional<std::string>, std::uint32_t>> entries;
  for (const MsftDisk& row : *rows) {
    if (!row.Number) continue;
    const auto name = pick_disk_name(row.FriendlyName, row.Model);
    entries.emplace_back(name ? std::optional<std::string>(disk_match_key(*name)) : std::nullopt, *row.Number);
  }
  for (PhysicalDiskInfo& disk : disks) {
    if (disk.device_id) continue;
    const std::string key = disk_match_key(disk.model);
    if (!key.empty()) {
      for (const auto& [entry_key, number] : entries) {
        if (entry_key && *entry_key == key) {
          disk.device_id = number;
          break;
        }
      }
    }
    if (!disk.device_id && entries.size() == 1) disk.device_id = entries.front().second;
  }
}

// The storage namespace's disks, or nothing (logged) when the fallback must answer.
std::optional<std::vector<PhysicalDiskInfo>> storage_namespace_disks() {
  if (auto com = platform::wmi::initialize_com(); !com) {
    const AppError e = AppError::wmi("Failed to initialize COM library", ErrorSource::text(com.error().to_string()));
    log::warn(LOG_TARGET, "Storage namespace unavailable: " + e.to_string());
    return std::nullopt;
  }
  auto connection = Connection::connect("ROOT\\Microsoft\\Windows\\Storage");
  if (!connection) {
    const AppError e =
        AppError::wmi("Failed to initialize WMI connection", ErrorSource::text(connection.error().to_string()));
    log::warn(LOG_TARGET, "Storage namespace unavailable: " + e.to_string());
    return std::nullopt;
  }
  auto rows = query_rows<MsftPhysicalDisk>(
      *connection,
      "SELECT DeviceId, FriendlyName, Model, FirmwareVersion, Size, BusType, MediaType, HealthStatus, "
      "OperationalStatus FROM MSFT_PhysicalDisk",
      read_physical_disk);
  if (!rows) {
    log::warn(LOG_TARGET, "Failed to query MSFT_PhysicalDisk: " + rows.error().to_string());
    return std::nullopt;
  }
  std::vector<PhysicalDiskInfo> disks;
  for (const MsftPhysicalDisk& row : *rows) disks.push_back(convert(row));
  assign_disk_numbers(*connection, disks);
  if (disks.empty()) {
    log::warn(LOG_TARGET, "MSFT_PhysicalDisk returned no rows");
    return std::nullopt;
  }
  return disks;
}

}  // namespace

std::optional<std::string> pick_disk_name(const std::optional<std::string>& first,
                                          const std::optional<std::string>& second) {
  for (const auto* candidate : {&first, &second}) {
    if (!*candidate) continue;
    const std::string_view t = text::trim(**candidate);
    if (!t.empty()) return std::string(t);
  }
  return std::nullopt;
}

std::string disk_match_key(std::string_view text) { return std::string(text::trim(text::to_lower(text))); }

AppResult<std::vector<PhysicalDiskInfo>> query_storage_inventory() {
  if (auto disks = storage_namespace_disks()) return std::move(*disks);
  log::info(LOG_TARGET, "Falling back to Win32_DiskDrive for storage information");
  if (auto com = platform::wmi::initialize_com(); !com) {
    return std::unexpected(
        AppError::wmi("Failed to initialize COM library", ErrorSource::text(com.error().to_string())));
  }
  auto connection = Connection::connect("ROOT\\CIMV2");
  if (!connection) {
    return std::unexpected(
        AppError::wmi("Failed to initialize WMI connection", ErrorSource::text(connection.error().to_string())));
  }
  std::vector<PhysicalDiskInfo> disks;
  for (const WmiDiskDrive& row : query_wmi_class<WmiDiskDrive>(
           *connection, "Win32_DiskDrive",
           "SELECT Index, Model, Size, InterfaceType, MediaType, FirmwareRevision FROM Win32_DiskDrive")) {
    disks.push_back(convert(row));
  }
  return disks;
}

std::string write_storage_info(const std::vector<PhysicalDiskInfo>& disks) {
  json::Writer w;
  w.begin_object().key("disks").begin_array();
  for (const PhysicalDiskInfo& d : disks) {
    w.begin_object().key("device_id");
    d.device_id ? w.u64(*d.device_id) : w.null();
    w.key("operational_status").string(d.operational_status);
    w.key("health_status").string(d.health_status);
    w.key("model").string(d.model);
    w.key("firmware_version").string(d.firmware_version);
    w.key("bus_type").string(d.bus_type);
    w.key("media_type").string(d.media_type);
    w.key("size").u64(d.size);
    w.end_object();
  }
  w.end_array().end_object();
  return w.take();
}

}  // namespace mykestrix::wmi
