#include <optional>
#include <string_view>

#include "hardware/sections.h"
#include "text/unicode.h"

namespace mykestrix::hardware {
namespace {

using T = SensorType;

// One row of the GPU sensor table: the name, the sensor type it takes (none: any type) and
// where the reading goes.
struct Row {
  std::string_view name;
  std::optional<T> type;
  void (*set)(GpuStats&, const Sensor&);
};

#define MK_METRIC(path) [](GpuStats& g, const Sensor& s) { g.path = reading_of(s); }
#define MK_VALUE(path) [](GpuStats& g, const Sensor& s) { g.path = s.value; }

const Row ROWS[] = {
    {"GPU", T::Temperature, MK_METRIC(temperature)},
    {"GPU", T::Fan, MK_METRIC(fan.speed_rpm)},
    {"GPU Fan", T::Fan, MK_METRIC(fan.speed_rpm)},
    {"GPU Fan 1", T::Fan, MK_METRIC(fan.speed_rpm)},
    {"GPU Fan #1", T::Fan, MK_METRIC(fan.speed_rpm)},
    {"GPU", T::Control, MK_METRIC(fan.control_percent)},
    {"GPU Fan", T::Control, MK_METRIC(fan.control_percent)},
    {"GPU Fan 1", T::Control, MK_METRIC(fan.control_percent)},
    {"GPU Fan #1", T::Control, MK_METRIC(fan.control_percent)},
    {"GPU Fan 2", T::Fan, MK_METRIC(fan.speed_rpm_2)},
    {"GPU Fan #2", T::Fan, MK_METRIC(fan.speed_rpm_2)},
    {"GPU Core", T::Voltage, MK_METRIC(voltage.core)},
    {"GPU Core", T::Power, MK_METRIC(power_core)},
    {"GPU Core", T::Clock, MK_METRIC(clock.core)},
    {"GPU Core", T::Temperature, MK_METRIC(temperature)},
    {"GPU Core", T::Load, MK_METRIC(load.core)},
    {"GPU Memory", T::Voltage, MK_METRIC(voltage.memory)},
    {"GPU Memory", T::Clock, MK_METRIC(clock.memory)},
    {"GPU Memory", T::Temperature, MK_METRIC(memory_temperature)},
    {"GPU Memory", T::Load, MK_METRIC(load.memory)},
    {"GPU SoC", T::Voltage, MK_METRIC(voltage.soc)},
    {"GPU SoC", T::Power, MK_METRIC(power_soc)},
    {"GPU SoC", T::Clock, MK_METRIC(clock.soc)},
    {"GPU Shader", std::nullopt, MK_METRIC(clock.shader)},
    {"GPU Power", T::Power, MK_METRIC(power)},
    {"GPU Package", T::Power, MK_METRIC(power)},
    {"GPU Total", T::Power, MK_METRIC(power_total)},
    {"GPU PPT", std::nullopt, MK_METRIC(power_ppt)},
    {"GPU Hot Spot", T::Temperature, MK_METRIC(hotspot_temperature)},
    {"GPU Memory Junction", T::Temperature, MK_METRIC(memory_junction_temperature)},
    {"GPU VR VDDC", T::Temperature, MK_METRIC(vr_vddc_temperature)},
    {"GPU VR MVDD", T::Temperature, MK_METRIC(vr_mvdd_temperature)},
    {"GPU VR SoC", T::Temperature, MK_METRIC(vr_soc_temperature)},
    {"GPU Liquid", T::Temperature, MK_METRIC(liquid_temperature)},
    {"GPU PLX", T::Temperature, MK_METRIC(plx_temperature)},
    {"GPU Memory Controller", T::Load, MK_METRIC(load.memory_controller)},
    {"GPU Video Engine", T::Load, MK_METRIC(load.video_engine)},
    {"GPU Bus", T::Load, MK_METRIC(load.bus_interface)},
    {"GPU Bus Interface", T::Load, MK_METRIC(load.bus_interface)},
    {"D3D 3D", T::Load, MK_METRIC(load.d3d_3d)},
    {"D3D Copy", T::Load, MK_METRIC(load.d3d_copy)},
    {"D3D Video Decode", T::Load, MK_METRIC(load.d3d_video_decode)},
    {"D3D Video Encode", T::Load, MK_METRIC(load.d3d_video_encode)},
    {"D3D Cuda", T::Load, MK_METRIC(load.d3d_cuda)},
    {"GPU Render/Compute", T::Load, MK_METRIC(load.render_compute)},
    {"GPU Media", T::Load, MK_METRIC(load.media)},
    {"GPU Memory Free", std::nullopt, MK_METRIC(memory.free)},
    {"GPU Memory Used", std::nullopt, MK_METRIC(memory.used)},
    {"GPU Memory Total", std::nullopt, MK_VALUE(memory.total)},
    {"D3D Dedicated Memory Used", std::nullopt, MK_METRIC(memory.d3d_dedicated_memory_used)},
    {"D3D Dedicated Memory Free", std::nullopt, MK_METRIC(memory.d3d_dedicated_memory_free)},
    {"D3D Dedicated Memory Total", std::nullopt, MK_VALUE(memory.d3d_dedicated_memory_total)},
    {"D3D Shared Memory Used", std::nullopt, MK_METRIC(memory.d3d_shared_memory_used)},
    {"D3D Shared Memory Free", std::nullopt, MK_METRIC(memory.d3d_shared_memory_free)},
    {"D3D Shared Memory Total", std::nullopt, MK_VALUE(memory.d3d_shared_memory_total)},
    {"GPU PCIe Rx", T::Throughput, MK_METRIC(throughput.pcie_rx)},
    {"GPU PCIe Tx", T::Throughput, MK_METRIC(throughput.pcie_tx)},
    {"GPU Memory Read", T::Throughput, MK_METRIC(throughput.memory_read)},
    {"GPU Memory Write", T::Throughput, MK_METRIC(throughput.memory_write)},
    {"Fullscreen FPS", T::Factor, MK_METRIC(fullscreen_fps)},
};

#undef MK_METRIC
#undef MK_VALUE

// An integrated GPU shares system memory and has none of its own; it is the primary one only
// when it shows signs of work.
bool decide_primary(const GpuStats& g) {
  const bool integrated = g.memory.d3d_shared_memory_total > 0.0f && g.memory.total == 0.0f;
  if (!integrated) return true;
  return g.memory.used.current != 0.0f || g.voltage.core.current > 0.0f || g.clock.core.current > 0.0f ||
         g.clock.memory.current > 0.0f || g.power.current > 0.0f || g.power_total.current > 0.0f ||
         g.fan.speed_rpm.current > 0.0f;
}

}  // namespace

void fill_gpu_stats(GpuStats& gpu, const Hardware& node, std::uint64_t index) {
  gpu.name = node.name;
  gpu.index = index;
  for (const Sensor& s : node.sensors) {
    bool listed = false;
    for (const Row& row : ROWS) {
      if (row.name != s.name) continue;
      listed = true;
      if (!row.type || *row.type == s.sensor_type) row.set(gpu, s);
    }
    if (!listed && s.sensor_type == T::Temperature && gpu.temperature.current == 0.0f &&
        text::to_lower(s.name).find("gpu") != std::string::npos) {
      gpu.temperature = reading_of(s);
    }
  }
  gpu.is_primary = decide_primary(gpu);
}

}  // namespace mykestrix::hardware
