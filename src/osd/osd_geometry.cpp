#include "osd/osd_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mykestrix::osd {
namespace {

std::int32_t saturate(double value) {
  if (std::isnan(value)) return 0;
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::trunc(std::clamp(value, lo, hi)));
}

std::int32_t saturate(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

platform::DisplayInfo fallback_display() {
  platform::DisplayInfo d;
  d.width = 1920;
  d.height = 1080;
  d.is_primary = true;
  return d;
}

const platform::DisplayInfo& choose(const std::vector<platform::DisplayInfo>& displays,
                                    std::optional<std::int32_t> index) {
  if (!index || *index < 0) {
    auto primary = std::find_if(displays.begin(), displays.end(), [](const auto& d) { return d.is_primary; });
    return primary != displays.end() ? *primary : displays.front();
  }
  const auto i = static_cast<std::size_t>(*index);
  return i < displays.size() ? displays[i] : displays.front();
}

}  // namespace

OsdGeometry osd_geometry_on(const std::expected<std::vector<platform::DisplayInfo>, std::string>& displays,
                            std::optional<std::int32_t> display_index, std::optional<std::uint8_t> size,
                            const std::optional<std::string>& position) {
  const platform::DisplayInfo fallback = fallback_display();
  const platform::DisplayInfo& display = displays && !displays->empty() ? choose(*displays, display_index) : fallback;

  const double factor = size ? *size / 100.0 : 1.0;
  const double scale = display.scale_factor;
  OsdGeometry g;
  g.logical_width = OSD_BASE_WIDTH * factor;
  g.logical_height = OSD_BASE_HEIGHT * factor;
  g.physical_width = saturate(OSD_BASE_WIDTH * factor * scale);
  g.physical_height = saturate(OSD_BASE_HEIGHT * factor * scale);

  const std::int64_t left = std::int64_t{display.x} + OSD_MARGIN;
  const std::int64_t right = std::int64_t{display.x} + display.width - g.physical_width - OSD_MARGIN;
  const std::int64_t top = std::int64_t{display.y} + OSD_MARGIN;
  const std::int64_t bottom = std::int64_t{display.y} + display.height - g.physical_height - OSD_MARGIN;
  const std::string corner = position.value_or("top-left");
  const bool at_right = corner == "top-right" || corner == "bottom-right";
  const bool at_bottom = corner == "bottom-left" || corner == "bottom-right";
  g.x = saturate(at_right ? right : left);
  g.y = saturate(at_bottom ? bottom : top);
  return g;
}

OsdGeometry compute_osd_geometry(std::optional<std::int32_t> display_index, std::optional<std::uint8_t> size,
                                 const std::optional<std::string>& position) {
  return osd_geometry_on(platform::query_displays(), display_index, size, position);
}

}  // namespace mykestrix::osd
