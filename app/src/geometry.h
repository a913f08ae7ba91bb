#pragma once
// Screen geometry: where the content goes inside the window, which window size fits the
// content, how the window follows a content-size change, and which frame pixel a window point
// designates. Pure computations over sizes; the screen gathers the inputs (window size,
// content size, the primary display's usable area) through the window library and applies the
// results.

#include <cstdint>
#include <optional>

#include "options.h"

namespace kxmirror {

struct vl_size {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  bool operator==(const vl_size&) const = default;
};

struct vl_frect {
  float x = 0, y = 0, w = 0, h = 0;
  bool operator==(const vl_frect&) const = default;
};

struct vl_point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const vl_point&) const = default;
};

// Subtracted from the usable width and height of the primary display.
inline constexpr std::uint16_t VL_DISPLAY_MARGIN = 96;

// The frame size turned by the orientation (width and height swapped for 90 and 270).
vl_size vl_content_size(vl_size frame_size, vl_orientation orientation);

// Where the content is drawn. video is false for a screen without video and after the
// disconnection (an icon at its own size, centred, letterboxed when the window is smaller).
vl_frect vl_geometry_content_rect(vl_size window, vl_size content, bool video, vl_render_fit fit);

// The window size for the content: the current size, within the usable area less the margin
// when one is given, shrunk on one side to the content's aspect ratio. A content without area
// keeps the current size.
vl_size vl_geometry_optimal_size(vl_size current, vl_size content, std::optional<vl_size> usable_bounds);

// The window size after the content changed from old_content to new_content: with the flex
// display the new content size, else the window scaled by the change; then, for a content with
// area, fitted as the optimal size is.
vl_size vl_geometry_resize_for_content(vl_size window, vl_size old_content, vl_size new_content, bool flex_display,
                                       std::optional<vl_size> usable_bounds);

// The frame pixel under a window point, for the content rectangle and the orientation. Points
// outside the rectangle give coordinates outside the frame (not clamped).
vl_point vl_geometry_window_to_frame(vl_frect rect, vl_size content, vl_orientation orientation, std::int32_t x,
                                     std::int32_t y);

}  // namespace kxmirror
