#pragma once
// SystemStats: the statistics record answered to the monitoring pages, built from one hardware
// report. Every field is always written; the key order is the declaration order here.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hardware/metric_history.h"

namespace re2 {
class RE2;
}

namespace mykestrix::hardware {

// One sensor's Min, Max and Value.
struct MetricValue {
  float minimum = 0.0f;
  float maximum = 0.0f;
  float current = 0.0f;
  bool operator==(const MetricValue&) const = default;
};

enum class CoreType : std::uint8_t { Performance = 0, Efficiency = 1, LowPowerEfficiency = 2, Standard = 3 };
enum class GpuType : std::uint8_t { Nvidia = 0, Amd = 1, Intel = 2, Unknown = 3 };
enum class DriveType : std::uint8_t { Hdd = 0, Ssd = 1, Nvme = 2, Unknown = 3 };

const char* to_text(CoreType type);
const char* to_text(GpuType type);
const char* to_text(DriveType type);

struct CpuThreadStats {
  BoundedHistory<MetricValue> temperature;
  BoundedHistory<MetricValue> frequency;
  BoundedHistory<MetricValue> load;
};

struct CpuCoreStats {
  std::vector<CpuThreadStats> threads;
  std::uint64_t thread_count = 0;
  CoreType core_type = CoreType::Standard;
  std::optional<std::string> microarchitecture;
};

struct CpuVoltage {
  MetricValue core;
  MetricValue soc;
  std::vector<MetricValue> per_core;
};

struct IntelPower {
  MetricValue package, cores, graphics, memory, platform;
};

struct PackageTemperature {
  MetricValue cpu_package;
};

struct AmdCcdTemps {
  MetricValue ccd1, ccd2, ccd3, ccd4, ccd5, ccd6, ccd7, ccd8, ccds_max, ccds_average;
};

struct AmdClock {
  MetricValue cores_average, cores_average_effective;
};

// The compiled core-name pattern, shared by the CPU section's steps of one build.
class CoreNamePattern {
 public:
  CoreNamePattern();
  ~CoreNamePattern();
  CoreNamePattern(CoreNamePattern&&) noexcept;
  CoreNamePattern& operator=(CoreNamePattern&&) noexcept;
  // Group 1 (core number) and group 2 (thread number, when present) of a match at the start.
  struct Match {
    std::string_view core;
    std::optional<std::string_view> thread;
  };
  std::optional<Match> match(std::string_view name) const;

 private:
  std::unique_ptr<re2::RE2> re_;
};

inline constexpr std::string_view CPU_CORE_NAME_PATTERN =
    R"(^(?:(?:LP )?(?:P-|E-)?Core|CPU Core) #(\d+)(?: Thread #(\d+))?)";

struct CpuStats {
  std::string name;
  std::vector<CpuCoreStats> cores;
  float total_temperature = 0.0f;
  float total_frequency = 0.0f;
  float total_load = 0.0f;
  std::optional<float> total_power;
  float maximum_temperature = 0.0f;
  std::optional<float> maximum_power;
  float maximum_frequency = 0.0f;
  float average_temperature = 0.0f;
  float average_frequency = 0.0f;
  std::optional<float> average_power;
  float average_load = 0.0f;
  BoundedHistory<MetricValue> power;
  MetricValue core_tctl_tdie;
  MetricValue bus_speed;
  CpuVoltage voltage;
  IntelPower intel_power;
  std::uint64_t core_count = 0;
  std::uint64_t logical_processor_count = 0;
  MetricValue package_power_intel;
  MetricValue package_power_amd;
  std::vector<PackageTemperature> package_temperature;
  AmdCcdTemps amd_ccd_temps;
  AmdClock amd_clock;
  MetricValue core_max_temp;
  MetricValue core_average_temp;
  MetricValue cpu_total_load;
  MetricValue cpu_core_max_load;
  bool is_intel_hybrid = false;
  std::uint64_t p_core_count = 0;
  std::uint64_t e_core_count = 0;
  std::uint64_t lp_e_core_count = 0;
  std::vector<std::string> e_core_microarchitectures;

  // Working fields, never written.
  CoreNamePattern cpu_core_name_regex;
  bool core_layout_detected = false;
};

struct GpuFan {
  MetricValue speed_rpm, speed_rpm_2, control_percent;
};
struct GpuVoltage {
  MetricValue core, soc, memory;
};
struct GpuLoad {
  MetricValue core, memory_controller, memory, video_engine, bus_interface, d3d_3d, d3d_copy, d3d_video_decode,
      d3d_video_encode, d3d_cuda, render_compute, media;
};
struct GpuMemory {
  MetricValue free;
  MetricValue used;
  float total = 0.0f;
  MetricValue d3d_dedicated_memory_used;
  MetricValue d3d_dedicated_memory_free;
  float d3d_dedicated_memory_total = 0.0f;
  MetricValue d3d_shared_memory_used;
  MetricValue d3d_shared_memory_free;
  float d3d_shared_memory_total = 0.0f;
};
struct GpuClock {
  MetricValue core, memory, shader, soc;
};
struct GpuThroughput {
  MetricValue pcie_rx, pcie_tx, memory_read, memory_write;
};

struct GpuStats {
  std::string name;
  GpuType gpu_type = GpuType::Unknown;
  std::uint64_t index = 0;
  bool is_primary = false;
  MetricValue temperature, hotspot_temperature, memory_temperature, memory_junction_temperature, vr_vddc_temperature,
      vr_mvdd_temperature, vr_soc_temperature, liquid_temperature, plx_temperature;
  GpuFan fan;
  MetricValue power, power_total, power_ppt, power_soc, power_core;
  GpuVoltage voltage;
  GpuLoad load;
  GpuMemory memory;
  GpuClock clock;
  GpuThroughput throughput;
  MetricValue fullscreen_fps;
};

struct DimmTiming {
  MetricValue taa, trcd, trp, tras, trc, tckavg_min, tckavg_max, trfc1, trfc2, trfc4, tfaw, trrd_s, trrd_l, tccd_l, twr,
      twtr_s, twtr_l;
};

struct DimmStats {
  std::string name;
  MetricValue temperature;
  MetricValue capacity;
  DimmTiming timing;
};

struct RamStats {
  std::string name;
  MetricValue usage;
  MetricValue used;
  MetricValue available;
  float total = 0.0f;
  MetricValue virtual_usage;
  MetricValue virtual_used;
  MetricValue virtual_available;
  std::vector<DimmStats> dimms;
};

struct DiskThroughput {
  MetricValue read_rate, write_rate;
};
struct DiskHealth {
  MetricValue remaining_life, available_spare, available_spare_threshold, percentage_used, media_errors,
      error_info_log_count, unsafe_shutdowns, power_cycle_count, power_on_hours;
};
struct DiskLifetime {
  MetricValue data_read, data_written, total_bytes_read, total_bytes_written, host_reads, host_writes;
};

struct DiskStats {
  std::string name;
  std::uint64_t index = 0;
  DriveType drive_type = DriveType::Unknown;
  MetricValue temperature;
  MetricValue temperature_2;
  MetricValue used_capacity;
  MetricValue read_activity;
  MetricValue write_activity;
  MetricValue total_activity;
  DiskThroughput throughput;
  DiskHealth health;
  DiskLifetime lifetime;
  // Filled by the disk-metadata merge.
  std::optional<std::string> wmi_model;
  std::optional<std::string> interface_type;
  std::optional<std::string> media_type;
  std::optional<std::string> firmware_revision;
  std::optional<std::int64_t> size;
  std::optional<std::string> health_status;
  std::optional<std::string> operational_status;
  std::optional<std::string> bus_type;
};

struct NetworkAdapterStats {
  std::string name;
  std::uint64_t index = 0;
  MetricValue utilization, download_speed, upload_speed, downloaded, uploaded;
};

struct BatteryStats {
  std::string name;
  MetricValue voltages, current, charge_rate, discharge_rate, charge_level, degradation_level, designed_capacity,
      fully_charged_capacity, remaining_capacity, remaining_time;
};

struct SystemStats {
  CpuStats cpu;
  std::vector<GpuStats> gpus;
  RamStats ram;
  std::vector<DiskStats> disks;
  std::vector<NetworkAdapterStats> network_adapters;
  BatteryStats battery;
};

// The empty record of one request, with the core-name pattern compiled.
SystemStats new_system_stats();

}  // namespace mykestrix::hardware
