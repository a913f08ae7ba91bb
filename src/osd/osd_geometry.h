#pragma once
// Where the on-screen display goes and how big it is: a corner of the chosen display, 20
// physical pixels in from its edges, 160 x 102 logical pixels scaled by the size percentage.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"

namespace mykestrix::osd {

inline constexpr double OSD_BASE_WIDTH = 160.0;  // logical pixels at size 100
inline constexpr double OSD_BASE_HEIGHT = 102.0;
inline constexpr std::int32_t OSD_MARGIN = 20;  // physical pixels from the display's edges

struct OsdGeometry {
  double logical_width = 0;
  double logical_height = 0;
  std::int32_t physical_width = 0;
  std::int32_t physical_height = 0;
  std::int32_t x = 0;  // desktop coordinates, physical pixels
  std::int32_t y = 0;
  bool operator==(const OsdGeometry&) const = default;
};

// The geometry on the given display list (a failed or empty list stands for one 1920 x 1080
// display at the origin, scale 1). No index or a negative one picks the primary display
// (the first when none is marked); an index past the end picks the first. `position` is
// matched exactly: "top-right", "bottom-left", "bottom-right"; anything else is top-left.
OsdGeometry osd_geometry_on(const std::expected<std::vector<platform::DisplayInfo>, std::string>& displays,
                            std::optional<std::int32_t> display_index, std::optional<std::uint8_t> size,
                            const std::optional<std::string>& position);

// The same on this machine's displays.
OsdGeometry compute_osd_geometry(std::optional<std::int32_t> display_index, std::optional<std::uint8_t> size,
                                 const std::optional<std::string>& position);

}  // namespace mykestrix::osd
