#pragma once
// Display information: the monitors of the display query with their diagonal in inches.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/display.h"

namespace mykestrix::hardware {

struct MonitorInfo {
  std::string name;
  std::uint32_t width = 0, height = 0;
  std::int32_t width_mm = 0, height_mm = 0;
  float frequency = 0;
  bool is_primary = false;
  std::int32_t diagonal = 0;
};

// sqrt(w² + h²) / 25.4, rounded half away from zero.
std::int32_t diagonal_inches(std::int32_t width_mm, std::int32_t height_mm);

std::vector<MonitorInfo> monitors_of(const std::vector<platform::DisplayInfo>& displays);
// {"monitors": [...]}, or "Failed to get display info: {why}".
std::expected<nlohmann::ordered_json, std::string> get_display_info();
nlohmann::ordered_json display_info_json(const std::vector<MonitorInfo>& monitors);

}  // namespace mykestrix::hardware
