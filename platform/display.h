#pragma once
// The display-information query: every monitor attached to the machine, in the system's
// order, with its mode, its place on the desktop, physical size and whether it is the
// primary one.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace mykestrix::platform {

struct DisplayInfo {
  std::string name;
  std::uint32_t width = 0;  // pixels
  std::uint32_t height = 0;
  // The top-left corner on the desktop, in pixels (the primary display is at 0, 0 on Windows).
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width_mm = 0;
  std::int32_t height_mm = 0;
  float frequency = 0.0F;  // hertz
  bool is_primary = false;
  // The display's scale (1.5 at 150 %); the pixel sizes above are those of the mode,
  // whatever the scale.
  float scale_factor = 1.0F;
  bool operator==(const DisplayInfo&) const = default;
};

// All displays, or a text that says why they could not be listed.
std::expected<std::vector<DisplayInfo>, std::string> query_displays();

}  // namespace mykestrix::platform
