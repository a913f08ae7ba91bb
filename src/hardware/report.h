#pragma once
// The hardware report: the sensor tree that the hardware-monitor library writes as JSON text,
// and its strict reader. The kinds are the integers of the monitor library's hardware and
// sensor type enumerations.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "json/error.h"
#include "json/reader.h"

namespace mykestrix::hardware {

enum class HardwareType : std::uint8_t {
  Motherboard = 0,
  SuperIO = 1,
  Cpu = 2,
  Memory = 3,
  GpuNvidia = 4,
  GpuAmd = 5,
  GpuIntel = 6,
  Storage = 7,
  Network = 8,
  Cooler = 9,
  EmbeddedController = 10,
  Psu = 11,
  Battery = 12,
};
inline constexpr int HARDWARE_TYPE_COUNT = 13;

enum class SensorType : std::uint8_t {
  Voltage = 0,
  Current = 1,
  Power = 2,
  Clock = 3,
  Temperature = 4,
  Load = 5,
  Frequency = 6,
  Fan = 7,
  Flow = 8,
  Control = 9,
  Level = 10,
  Factor = 11,
  Data = 12,
  SmallData = 13,
  Throughput = 14,
  TimeSpan = 15,
  Timing = 16,
  Energy = 17,
  Noise = 18,
  Conductivity = 19,
  Humidity = 20,
};
inline constexpr int SENSOR_TYPE_COUNT = 21;

struct Sensor {
  std::string name;
  SensorType sensor_type = SensorType::Voltage;
  std::uint64_t index = 0;
  float value = 0.0f;
  float max = 0.0f;
  float min = 0.0f;
};

struct Hardware {
  std::string name;
  HardwareType hardware_type = HardwareType::Motherboard;
  std::vector<Hardware> sub_hardware;
  std::vector<Sensor> sensors;
};

using HardwareReport = std::vector<Hardware>;

// The whole report, or the reader's first error; nothing of a faulty report is returned.
std::expected<HardwareReport, json::Error> parse_hardware_report(std::string_view text);

// "Value", "Max" and "Min": a number narrowed to f32, or the texts "NaN"/"Infinity" in any
// letter case, which read as 0.0.
std::expected<float, json::Error> deserialize_sensor_value(const json::Node& node);

}  // namespace mykestrix::hardware
