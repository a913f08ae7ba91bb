#pragma once
// Small builders for hardware reports in tests.
#include <string>
#include <vector>

#include "hardware/report.h"

namespace mykestrix::hardware::testing {

inline Sensor sensor(std::string name, SensorType type, float value, float max = 0.0f, float min = 0.0f,
                     std::uint64_t index = 0) {
  Sensor s;
  s.name = std::move(name);
  s.sensor_type = type;
  s.value = value;
  s.max = max;
  s.min = min;
  s.index = index;
  return s;
}

inline Hardware node(std::string name, HardwareType type, std::vector<Sensor> sensors, std::vector<Hardware> sub = {}) {
  Hardware h;
  h.name = std::move(name);
  h.hardware_type = type;
  h.sensors = std::move(sensors);
  h.sub_hardware = std::move(sub);
  return h;
}

}  // namespace mykestrix::hardware::testing
