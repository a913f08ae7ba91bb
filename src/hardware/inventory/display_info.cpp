#include "hardware/inventory/display_info.h"

#include <cmath>

#include "hardware/inventory/json_numbers.h"

namespace mykestrix::hardware {

std::int32_t diagonal_inches(std::int32_t width_mm, std::int32_t height_mm) {
  const double w = width_mm;
  const double h = height_mm;
  // Half away from zero. Two 32-bit millimetre values give at most about 1.2e8 inches, so
  // the result always fits.
  return static_cast<std::int32_t>(std::round(std::sqrt(w * w + h * h) / 25.4));
}

std::vector<MonitorInfo> monitors_of(const std::vector<platform::DisplayInfo>& displays) {
  std::vector<MonitorInfo> out;
  out.reserve(displays.size());
  for (const auto& d : displays) {
    out.push_back(MonitorInfo{d.name, d.width, d.height, d.width_mm, d.height_mm, d.frequency, d.is_primary,
                              diagonal_inches(d.width_mm, d.height_mm)});
  }
  return out;
}

nlohmann::ordered_json display_info_json(const std::vector<MonitorInfo>& monitors) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& m : monitors) {
    nlohmann::ordered_json item = nlohmann::ordered_json::object();
    item["name"] = m.name;
    item["width"] = m.width;
    item["height"] = m.height;
    item["width_mm"] = m.width_mm;
    item["height_mm"] = m.height_mm;
    item["frequency"] = f32_json(m.frequency);
    item["is_primary"] = m.is_primary;
    item["diagonal"] = m.diagonal;
    list.push_back(std::move(item));
  }
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["monitors"] = std::move(list);
  return out;
}

std::expected<nlohmann::ordered_json, std::string> get_display_info() {
  auto displays = platform::query_displays();
  if (!displays) return std::unexpected("Failed to get display info: " + displays.error());
  return display_info_json(monitors_of(*displays));
}

}  // namespace mykestrix::hardware
