#pragma once
// The sections of the statistics builder, one per kind of hardware node. Exposed for tests of
// the CPU naming rules; callers use build_system_stats.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hardware/report.h"
#include "hardware/system_stats.h"

namespace mykestrix::hardware {

// A core or thread number from a sensor name at or above this is taken as noise: no machine
// has that many, and honouring it would grow the per-core lists without bound.
inline constexpr std::uint64_t MAX_CPU_INDEX = 600;

struct CoreSensorName {
  std::uint64_t number = 0;
  CoreType core_type = CoreType::Standard;
  std::optional<std::string> microarchitecture;
  bool operator==(const CoreSensorName&) const = default;
};

// "P-Core #3" → (3, Performance); "E-Core (Alpha) #2" → (2, Efficiency, "Alpha");
// "Core #1 Thread #2" → (1, Standard); "CPU Core Max" → nothing.
std::optional<CoreSensorName> parse_core_sensor_name(std::string_view name);

void fill_cpu_stats(CpuStats& cpu, const Hardware& node);
void fill_gpu_stats(GpuStats& gpu, const Hardware& node, std::uint64_t index);

inline MetricValue reading_of(const Sensor& s) { return MetricValue{s.min, s.max, s.value}; }

}  // namespace mykestrix::hardware
