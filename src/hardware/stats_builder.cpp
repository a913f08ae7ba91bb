#include "hardware/stats_builder.h"

#include <cmath>

#include "error/app_error.h"
#include "hardware/report.h"
#include "hardware/sections.h"
#include "text/unicode.h"

namespace mykestrix::hardware {
namespace {

// Byte counts to GiB: 2^-30 is exact in a 32-bit float.
constexpr float GIB = 9.313225746154785e-10f;

MetricValue scaled(const MetricValue& m) { return {m.minimum * GIB, m.maximum * GIB, m.current * GIB}; }

bool contains(std::string_view s, std::string_view p) { return s.find(p) != std::string_view::npos; }

void fill_timing(DimmTiming& t, const Sensor& s) {
  const std::string_view n = s.name;
  const MetricValue r = reading_of(s);
  if (contains(n, "tAA"))
    t.taa = r;
  else if (contains(n, "tRCD"))
    t.trcd = r;
  else if (contains(n, "tRP") && !contains(n, "tRRD"))
    t.trp = r;
  else if (contains(n, "tRAS"))
    t.tras = r;
  else if (contains(n, "tRC") && !contains(n, "tRCD") && !contains(n, "tRFC"))
    t.trc = r;
  else if (contains(n, "tCKAVGmin"))
    t.tckavg_min = r;
  else if (contains(n, "tCKAVGmax"))
    t.tckavg_max = r;
  else if (contains(n, "tRFC1"))
    t.trfc1 = r;
  else if (contains(n, "tRFC2"))
    t.trfc2 = r;
  else if (contains(n, "tRFC4"))
    t.trfc4 = r;
  else if (contains(n, "tFAW"))
    t.tfaw = r;
  else if (contains(n, "tRRD_S"))
    t.trrd_s = r;
  else if (contains(n, "tRRD_L"))
    t.trrd_l = r;
  else if (contains(n, "tCCD_L"))
    t.tccd_l = r;
  else if (contains(n, "tWR") && !contains(n, "tWTR"))
    t.twr = r;
  else if (contains(n, "tWTR_S"))
    t.twtr_s = r;
  else if (contains(n, "tWTR_L"))
    t.twtr_l = r;
}

void fill_memory(RamStats& ram, const Hardware& node) {
  ram.name = node.name;
  for (const Sensor& s : node.sensors) {
    const MetricValue r = reading_of(s);
    if (s.name == "Memory")
      ram.usage = r;
    else if (s.name == "Memory Used")
      ram.used = scaled(r);
    else if (s.name == "Memory Available")
      ram.available = scaled(r);
    else if (s.name == "Virtual Memory")
      ram.virtual_usage = r;
    else if (s.name == "Virtual Memory Used")
      ram.virtual_used = scaled(r);
    else if (s.name == "Virtual Memory Available")
      ram.virtual_available = scaled(r);
  }
  ram.total = ram.used.current + ram.available.current;
  for (const Hardware& module : node.sub_hardware) {
    DimmStats& dimm = ram.dimms.emplace_back();
    dimm.name = module.name;
    for (const Sensor& s : module.sensors) {
      if (s.sensor_type == SensorType::Temperature && s.name.size() >= 4 && s.name.starts_with("DIMM")) {
        dimm.temperature = reading_of(s);
      } else if (s.sensor_type == SensorType::Data && s.name == "Capacity") {
        dimm.capacity = scaled(reading_of(s));
      } else if (s.sensor_type == SensorType::Timing) {
        fill_timing(dimm.timing, s);
      }
    }
  }
}

// Where a storage sensor's reading goes, by exact name; scale = true for byte counts.
struct DiskRow {
  std::string_view name;
  MetricValue* (*field)(DiskStats&);
  bool scale = false;
};

#define MK_DISK(path) [](DiskStats& d) { return &d.path; }
const DiskRow DISK_ROWS[] = {
    {"Temperature", MK_DISK(temperature)},
    {"Temperature 1", MK_DISK(temperature)},
    {"Temperature 2", MK_DISK(temperature_2)},
    {"Used Space", MK_DISK(used_capacity)},
    {"Read Activity", MK_DISK(read_activity)},
    {"Write Activity", MK_DISK(write_activity)},
    {"Total Activity", MK_DISK(total_activity)},
    {"Read Rate", MK_DISK(throughput.read_rate)},
    {"Write Rate", MK_DISK(throughput.write_rate)},
    {"Life", MK_DISK(health.remaining_life)},
    {"Remaining Life", MK_DISK(health.remaining_life)},
    {"Wear Leveling Count", MK_DISK(health.remaining_life)},
    {"Available Spare", MK_DISK(health.available_spare)},
    {"Available Spare Threshold", MK_DISK(health.available_spare_threshold)},
    {"Percentage Used", MK_DISK(health.percentage_used)},
    {"Media Errors", MK_DISK(health.media_errors)},
    {"Error Info Log Entry Count", MK_DISK(health.error_info_log_count)},
    {"Unsafe Shutdowns", MK_DISK(health.unsafe_shutdowns)},
    {"Power Cycle Count", MK_DISK(health.power_cycle_count)},
    {"Power-On Hours (POH)", MK_DISK(health.power_on_hours)},
    {"Data Read", MK_DISK(lifetime.data_read), true},
    {"Data read", MK_DISK(lifetime.data_read), true},
    {"Data Written", MK_DISK(lifetime.data_written), true},
    {"Data written", MK_DISK(lifetime.data_written), true},
    {"Total Bytes Read", MK_DISK(lifetime.total_bytes_read), true},
    {"Total Bytes Written", MK_DISK(lifetime.total_bytes_written), true},
    {"Host Reads", MK_DISK(lifetime.host_reads)},
    {"Host Read Commands", MK_DISK(lifetime.host_reads)},
    {"Host Writes", MK_DISK(lifetime.host_writes)},
    {"Host Write Commands", MK_DISK(lifetime.host_writes)},
};
#undef MK_DISK

bool is_normal(float v) { return std::isnormal(v); }

DriveType decide_drive_type(const DiskStats& disk) {
  const std::string name = text::to_lower(disk.name);
  if (contains(name, "nvme")) return DriveType::Nvme;
  if (contains(name, "ssd")) return DriveType::Ssd;
  if (disk.health.available_spare.current > 0.0f) return DriveType::Ssd;
  if (disk.health.remaining_life.current > 0.0f) return DriveType::Ssd;
  if (contains(name, "hdd") && !is_normal(disk.health.available_spare.current) &&
      !is_normal(disk.health.remaining_life.current)) {
    return DriveType::Hdd;
  }
  return DriveType::Unknown;
}

void fill_disk(DiskStats& disk, const Hardware& node, std::uint64_t index) {
  disk.name = node.name;
  disk.index = index;
  for (const Sensor& s : node.sensors) {
    bool listed = false;
    for (const DiskRow& row : DISK_ROWS) {
      if (row.name != s.name) continue;
      listed = true;
      *row.field(disk) = row.scale ? scaled(reading_of(s)) : reading_of(s);
      break;
    }
    if (!listed && s.sensor_type == SensorType::Temperature && s.name.size() >= 11 &&
        s.name.starts_with("Temperature")) {
      (s.index == 0 ? disk.temperature : disk.temperature_2) = reading_of(s);
    }
  }
  disk.drive_type = decide_drive_type(disk);
}

void fill_network(NetworkAdapterStats& adapter, const Hardware& node, std::uint64_t index) {
  adapter.name = node.name;
  adapter.index = index;
  for (const Sensor& s : node.sensors) {
    const MetricValue r = reading_of(s);
    if (s.name == "Network Utilization")
      adapter.utilization = r;
    else if (s.name == "Download Speed")
      adapter.download_speed = r;
    else if (s.name == "Upload Speed")
      adapter.upload_speed = r;
    else if (s.name == "Data Downloaded")
      adapter.downloaded = r;
    else if (s.name == "Data Uploaded")
      adapter.uploaded = r;
  }
}

void fill_battery(BatteryStats& b, const Hardware& node) {
  b.name = node.name;
  for (const Sensor& s : node.sensors) {
    const MetricValue r = reading_of(s);
    const std::string_view n = s.name;
    if (n == "Voltage")
      b.voltages = r;
    else if (n == "Current")
      b.current = r;
    else if (n == "Charge Rate")
      b.charge_rate = r;
    else if (n == "Discharge Rate")
      b.discharge_rate = r;
    else if (n == "Charge Level")
      b.charge_level = r;
    else if (n == "Degradation Level")
      b.degradation_level = r;
    else if (n == "Designed Capacity")
      b.designed_capacity = r;
    else if (n == "Full Charged Capacity" || n == "Fully-Charged Capacity")
      b.fully_charged_capacity = r;
    else if (n == "Remaining Capacity")
      b.remaining_capacity = r;
    else if (n == "Remaining Time" || n == "Remaining Time (Estimated)")
      b.remaining_time = r;
  }
}

}  // namespace

SystemStats& build_system_stats(SystemStats& stats, std::string_view report_text, const ReportErrorLog& log) {
  auto report = parse_hardware_report(report_text);
  if (!report) {
    if (log) {
      const AppError error = AppError::json("Failed to parse hardware report", report.error());
      log("Failed to fetch data from OHM API: " + error.debug());
    }
    return stats;
  }
  std::uint64_t gpus = 0, disks = 0, adapters = 0;
  for (const Hardware& node : *report) {
    switch (node.hardware_type) {
      case HardwareType::Cpu:
        fill_cpu_stats(stats.cpu, node);
        break;
      case HardwareType::Memory:
        fill_memory(stats.ram, node);
        break;
      case HardwareType::GpuNvidia:
      case HardwareType::GpuAmd:
      case HardwareType::GpuIntel: {
        GpuStats& gpu = stats.gpus.emplace_back();
        gpu.gpu_type = node.hardware_type == HardwareType::GpuNvidia ? GpuType::Nvidia
                       : node.hardware_type == HardwareType::GpuAmd  ? GpuType::Amd
                                                                     : GpuType::Intel;
        fill_gpu_stats(gpu, node, gpus++);
        break;
      }
      case HardwareType::Storage:
        fill_disk(stats.disks.emplace_back(), node, disks++);
        break;
      case HardwareType::Network:
        fill_network(stats.network_adapters.emplace_back(), node, adapters++);
        break;
      case HardwareType::Battery:
        fill_battery(stats.battery, node);
        break;
      default:
        break;
    }
  }
  return stats;
}

}  // namespace mykestrix::hardware
