#pragma once
// The positioner plugin ("positioner"): moves the calling window to a named place of its
// display, or next to the tray icon once the tray's place is known.
//   move_window {position} -> null
//   move_window_constrained {position} -> null (the window kept inside the display's work area)
//   set_tray_icon_state {position: {x, y}, size: {width, height}} -> null (the tray icon's place)
// `position` is the place's number or its name: 0 "TopLeft", 1 "TopRight", 2 "BottomLeft",
// 3 "BottomRight", 4 "TopCenter", 5 "BottomCenter", 6 "LeftCenter", 7 "RightCenter",
// 8 "Center", 9 "TrayLeft", 10 "TrayBottomLeft", 11 "TrayRight", 12 "TrayBottomRight",
// 13 "TrayCenter", 14 "TrayBottomCenter".
// Coordinates are physical pixels of the desktop. A window's display is the one its centre
// lies on, else the primary one (the first when none is). The display facility knows no
// taskbar, so the work area is the whole display.
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/plugin.h"

namespace mykestrix::shell::positioner_plugin {

enum class Place {
  TopLeft,
  TopRight,
  BottomLeft,
  BottomRight,
  TopCenter,
  BottomCenter,
  LeftCenter,
  RightCenter,
  Center,
  TrayLeft,
  TrayBottomLeft,
  TrayRight,
  TrayBottomRight,
  TrayCenter,
  TrayBottomCenter,
};

struct Rect {
  Position position;
  Size size;
  bool operator==(const Rect&) const = default;
};

std::expected<Place, std::string> place_from_json(const nlohmann::json& value);

// Where a window of `window` size goes for `place` on a display of area `display` (and work
// area `work_area` when constrained), next to the tray icon `tray` for the tray places.
std::expected<Position, std::string> place_window(Place place, Size window, const Rect& display, const Rect& work_area,
                                                  const std::optional<Rect>& tray, bool constrained);

// The display of a window at `window` (its desktop rectangle), as a desktop rectangle; a
// machine without a display fails with a text.
std::expected<Rect, std::string> display_rect_of(const Rect& window);

class PositionerPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "positioner"; }
  bool invoke(std::string_view command, Invoke& call) override;
  // The tray icon's place, as the tray reports it.
  void set_tray_rect(const Rect& rect);
  std::optional<Rect> tray_rect() const;

 private:
  mutable std::mutex mutex_;
  std::optional<Rect> tray_;
};

}  // namespace mykestrix::shell::positioner_plugin
