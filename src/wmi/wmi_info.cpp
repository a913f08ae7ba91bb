#include "wmi/wmi_info.h"

#include <concepts>
#include <type_traits>

#include <fmt/format.h>

#include "json/writer.h"
#include "platform/log/log.h"

namespace mykestrix::wmi {
namespace {

using platform::wmi::Connection;

// Reads a row into a record: `fields(record, visit)` names each field once, so reading and
// writing follow one list.
class RowReader {
 public:
  explicit RowReader(const Row& row) : row_(row) {}
  void operator()(std::string_view name, std::optional<std::string>& f) { take(f, read_text(row_, name)); }
  void operator()(std::string_view name, std::optional<std::uint16_t>& f) { take(f, read_u16(row_, name)); }
  void operator()(std::string_view name, std::optional<std::uint32_t>& f) { take(f, read_u32(row_, name)); }
  void operator()(std::string_view name, std::optional<std::uint64_t>& f) { take(f, read_u64(row_, name)); }
  std::optional<WmiError> error;

 private:
  template <typename F, typename R>
  void take(F& field, R&& result) {
    if (error) return;
    if (!result) {
      error = result.error();
      return;
    }
    field = std::move(*result);
  }
  const Row& row_;
};

class RecordWriter {
 public:
  explicit RecordWriter(json::Writer& w) : w_(w) {}
  void operator()(std::string_view name, const std::optional<std::string>& f) {
    w_.key(name);
    f ? w_.string(*f) : w_.null();
  }
  template <typename N>
  void operator()(std::string_view name, const std::optional<N>& f) {
    w_.key(name);
    f ? w_.u64(*f) : w_.null();
  }

 private:
  json::Writer& w_;
};

// The field list of each record, for reading (mutable) and writing (const) alike.
template <typename R, typename T>
concept Record = std::same_as<std::remove_const_t<R>, T>;

template <Record<WmiComputerSystem> R, typename V>
void fields(R& r, V&& v) {
  v("Manufacturer", r.Manufacturer);
  v("Model", r.Model);
  v("Name", r.Name);
  v("SystemType", r.SystemType);
  v("TotalPhysicalMemory", r.TotalPhysicalMemory);
  v("UserName", r.UserName);
  v("SystemSKUNumber", r.SystemSKUNumber);
}
template <Record<WmiOperatingSystem> R, typename V>
void fields(R& r, V&& v) {
  v("Caption", r.Caption);
  v("Version", r.Version);
  v("BuildNumber", r.BuildNumber);
  v("OSArchitecture", r.OSArchitecture);
  v("TotalVisibleMemorySize", r.TotalVisibleMemorySize);
  v("FreePhysicalMemory", r.FreePhysicalMemory);
  v("RegisteredUser", r.RegisteredUser);
}
template <Record<WmiProcessor> R, typename V>
void fields(R& r, V&& v) {
  v("Name", r.Name);
  v("NumberOfCores", r.NumberOfCores);
  v("NumberOfLogicalProcessors", r.NumberOfLogicalProcessors);
  v("MaxClockSpeed", r.MaxClockSpeed);
  v("LoadPercentage", r.LoadPercentage);
  v("SocketDesignation", r.SocketDesignation);
}
template <Record<WmiVideoController> R, typename V>
void fields(R& r, V&& v) {
  v("Name", r.Name);
  v("AdapterRAM", r.AdapterRAM);
  v("DriverVersion", r.DriverVersion);
  v("VideoProcessor", r.VideoProcessor);
}
template <Record<WmiBios> R, typename V>
void fields(R& r, V&& v) {
  v("Manufacturer", r.Manufacturer);
  v("SerialNumber", r.SerialNumber);
  v("Version", r.Version);
  v("Name", r.Name);
  v("ReleaseDate", r.ReleaseDate);
}
template <Record<WmiDiskDrive> R, typename V>
void fields(R& r, V&& v) {
  v("Index", r.Index);
  v("Model", r.Model);
  v("Size", r.Size);
  v("InterfaceType", r.InterfaceType);
  v("MediaType", r.MediaType);
  v("FirmwareRevision", r.FirmwareRevision);
}
template <Record<WmiPhysicalMemory> R, typename V>
void fields(R& r, V&& v) {
  v("Capacity", r.Capacity);
  v("Speed", r.Speed);
  v("DeviceLocator", r.DeviceLocator);
  v("ConfiguredClockSpeed", r.ConfiguredClockSpeed);
  v("Manufacturer", r.Manufacturer);
  v("PartNumber", r.PartNumber);
  v("SMBIOSMemoryType", r.SMBIOSMemoryType);
}

template <typename T>
std::expected<T, WmiError> read_record(const Row& row) {
  T record;
  RowReader reader(row);
  fields(record, reader);
  if (reader.error) return std::unexpected(*reader.error);
  return record;
}

template <typename T>
void write_record(json::Writer& w, const T& record) {
  w.begin_object();
  fields(record, RecordWriter(w));
  w.end_object();
}

template <typename T>
void write_list(json::Writer& w, const std::vector<T>& list) {
  w.begin_array();
  for (const T& r : list) write_record(w, r);
  w.end_array();
}

template <typename T>
T first_or_empty(std::vector<T> rows) {
  return rows.empty() ? T{} : std::move(rows.front());
}

// COM and the connection, with the contexts the inventories answer.
AppResult<Connection> open_namespace(std::string_view ns) {
  if (auto com = platform::wmi::initialize_com(); !com) {
    return std::unexpected(
        AppError::wmi("Failed to initialize COM library", ErrorSource::text(com.error().to_string())));
  }
  auto connection = Connection::connect(ns);
  if (!connection) {
    return std::unexpected(
        AppError::wmi("Failed to initialize WMI connection", ErrorSource::text(connection.error().to_string())));
  }
  return std::move(*connection);
}

}  // namespace

template <typename T>
std::vector<T> query_wmi_class(const Connection& connection, std::string_view class_name, std::string_view wql) {
  auto rows = query_rows<T>(connection, wql, [](const Row& row) { return read_record<T>(row); });
  if (!rows) {
    log::warn(LOG_TARGET, fmt::format("WMI query failed for {}: {}", class_name, rows.error().to_string()));
    return {};
  }
  return std::move(*rows);
}

template std::vector<WmiDiskDrive> query_wmi_class(const Connection&, std::string_view, std::string_view);

AppResult<WmiHardwareInventory> query_wmi_hardware_inventory() {
  auto connection = open_namespace("ROOT\\CIMV2");
  if (!connection) return std::unexpected(connection.error());
  const Connection& c = *connection;
  WmiHardwareInventory inv;
  inv.system = first_or_empty(query_wmi_class<WmiComputerSystem>(
      c, "Win32_ComputerSystem",
      "SELECT Manufacturer, Model, Name, SystemType, TotalPhysicalMemory, UserName, SystemSKUNumber FROM "
      "Win32_ComputerSystem"));
  inv.os = first_or_empty(query_wmi_class<WmiOperatingSystem>(
      c, "Win32_OperatingSystem",
      "SELECT Caption, Version, BuildNumber, OSArchitecture, TotalVisibleMemorySize, FreePhysicalMemory, "
      "RegisteredUser FROM Win32_OperatingSystem"));
  inv.cpu = first_or_empty(query_wmi_class<WmiProcessor>(
      c, "Win32_Processor",
      "SELECT Name, NumberOfCores, NumberOfLogicalProcessors, MaxClockSpeed, LoadPercentage, SocketDesignation "
      "FROM Win32_Processor"));
  inv.gpu = query_wmi_class<WmiVideoController>(
      c, "Win32_VideoController", "SELECT Name, AdapterRAM, DriverVersion, VideoProcessor FROM Win32_VideoController");
  inv.bios = first_or_empty(query_wmi_class<WmiBios>(
      c, "Win32_BIOS", "SELECT Manufacturer, SerialNumber, Version, Name, ReleaseDate FROM Win32_BIOS"));
  inv.disks = query_wmi_class<WmiDiskDrive>(
      c, "Win32_DiskDrive",
      "SELECT Index, Model, Size, InterfaceType, MediaType, FirmwareRevision FROM Win32_DiskDrive");
  inv.memory = query_wmi_class<WmiPhysicalMemory>(
      c, "Win32_PhysicalMemory",
      "SELECT Capacity, Speed, DeviceLocator, Manufacturer, ConfiguredClockSpeed, PartNumber, SMBIOSMemoryType FROM "
      "Win32_PhysicalMemory");
  return inv;
}

std::string write_wmi_hardware_inventory(const WmiHardwareInventory& inv) {
  json::Writer w;
  w.begin_object();
  w.key("system");
  write_record(w, inv.system);
  w.key("os");
  write_record(w, inv.os);
  w.key("cpu");
  write_record(w, inv.cpu);
  w.key("gpu");
  write_list(w, inv.gpu);
  w.key("bios");
  write_record(w, inv.bios);
  w.key("disks");
  write_list(w, inv.disks);
  w.key("memory");
  write_list(w, inv.memory);
  w.end_object();
  return w.take();
}

}  // namespace mykestrix::wmi
