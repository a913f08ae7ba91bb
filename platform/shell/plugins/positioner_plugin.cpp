#include "platform/shell/plugins/positioner_plugin.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <fmt/format.h>

#include "platform/display.h"
#include "platform/shell/invoke.h"

namespace mykestrix::shell::positioner_plugin {
namespace {

constexpr std::array<std::string_view, 15> PLACE_NAMES = {
    "TopLeft",        "TopRight",   "BottomLeft",      "BottomRight", "TopCenter",
    "BottomCenter",   "LeftCenter", "RightCenter",     "Center",      "TrayLeft",
    "TrayBottomLeft", "TrayRight",  "TrayBottomRight", "TrayCenter",  "TrayBottomCenter",
};

bool is_tray_place(Place p) { return static_cast<int>(p) >= static_cast<int>(Place::TrayLeft); }

std::int64_t right(const Rect& r) { return std::int64_t{r.position.x} + r.size.width; }
std::int64_t bottom(const Rect& r) { return std::int64_t{r.position.y} + r.size.height; }

std::int32_t narrow(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// Inside `area` where the window fits; a window larger than the area starts at its edge.
std::int64_t clamp_axis(std::int64_t v, std::int64_t lo, std::int64_t hi, std::int64_t length) {
  if (length >= hi - lo) return lo;
  return std::clamp(v, lo, hi - length);
}

std::expected<Rect, std::string> rect_from_json(const nlohmann::json& args, std::string_view command) {
  auto position = args.find("position");
  auto size = args.find("size");
  auto bad = [&](std::string_view what) {
    return std::unexpected(fmt::format("invalid args for command `{}`: {}", command, what));
  };
  if (position == args.end() || !position->is_object() || !position->contains("x") || !position->contains("y") ||
      !(*position)["x"].is_number() || !(*position)["y"].is_number())
    return bad("`position` must be {x, y}");
  if (size == args.end() || !size->is_object() || !size->contains("width") || !size->contains("height") ||
      !(*size)["width"].is_number() || !(*size)["height"].is_number() || (*size)["width"].get<double>() < 0 ||
      (*size)["height"].get<double>() < 0)
    return bad("`size` must be {width, height}");
  Rect r;
  r.position = {narrow(static_cast<std::int64_t>((*position)["x"].get<double>())),
                narrow(static_cast<std::int64_t>((*position)["y"].get<double>()))};
  r.size = {static_cast<std::uint32_t>(std::min((*size)["width"].get<double>(), 1e9)),
            static_cast<std::uint32_t>(std::min((*size)["height"].get<double>(), 1e9))};
  return r;
}

}  // namespace

std::expected<Place, std::string> place_from_json(const nlohmann::json& value) {
  if (value.is_number_integer()) {
    auto n = value.get<std::int64_t>();
    if (n >= 0 && n < static_cast<std::int64_t>(PLACE_NAMES.size())) return static_cast<Place>(n);
  } else if (value.is_string()) {
    auto text = value.get<std::string>();
    for (std::size_t i = 0; i < PLACE_NAMES.size(); ++i)
      if (PLACE_NAMES[i] == text) return static_cast<Place>(i);
  }
  return std::unexpected(fmt::format("unknown position {}", value.dump()));
}

std::expected<Position, std::string> place_window(Place place, Size window, const Rect& display, const Rect& work_area,
                                                  const std::optional<Rect>& tray, bool constrained) {
  const std::int64_t ww = window.width, wh = window.height;
  const std::int64_t dx = display.position.x, dy = display.position.y;
  const std::int64_t dw = display.size.width, dh = display.size.height;
  std::int64_t x = 0, y = 0;
  if (is_tray_place(place)) {
    if (!tray) return std::unexpected(std::string("the tray icon's position is not known yet"));
    const std::int64_t tx = tray->position.x, ty = tray->position.y;
    const std::int64_t tw = tray->size.width, th = tray->size.height;
    switch (place) {
      case Place::TrayLeft:
        x = tx, y = ty - wh;
        break;
      case Place::TrayBottomLeft:
        x = tx, y = ty + th;
        break;
      case Place::TrayRight:
        x = tx + tw, y = ty - wh;
        break;
      case Place::TrayBottomRight:
        x = tx + tw, y = ty + th;
        break;
      case Place::TrayCenter:
        x = tx + tw / 2 - ww / 2, y = ty - wh;
        break;
      default:
        x = tx + tw / 2 - ww / 2, y = ty + th;
        break;
    }
  } else {
    const std::int64_t left = dx, top = dy, r = dx + dw - ww, b = dy + dh - wh;
    const std::int64_t cx = dx + (dw - ww) / 2, cy = dy + (dh - wh) / 2;
    switch (place) {
      case Place::TopLeft:
        x = left, y = top;
        break;
      case Place::TopRight:
        x = r, y = top;
        break;
      case Place::BottomLeft:
        x = left, y = b;
        break;
      case Place::BottomRight:
        x = r, y = b;
        break;
      case Place::TopCenter:
        x = cx, y = top;
        break;
      case Place::BottomCenter:
        x = cx, y = b;
        break;
      case Place::LeftCenter:
        x = left, y = cy;
        break;
      case Place::RightCenter:
        x = r, y = cy;
        break;
      default:
        x = cx, y = cy;
        break;
    }
  }
  if (constrained) {
    x = clamp_axis(x, work_area.position.x, right(work_area), ww);
    y = clamp_axis(y, work_area.position.y, bottom(work_area), wh);
  }
  return Position{narrow(x), narrow(y)};
}

std::expected<Rect, std::string> display_rect_of(const Rect& window) {
  auto displays = platform::query_displays();
  if (!displays) return std::unexpected(fmt::format("the displays could not be listed: {}", displays.error()));
  if (displays->empty()) return std::unexpected(std::string("no display is attached"));
  auto rect = [](const platform::DisplayInfo& d) { return Rect{{d.x, d.y}, {d.width, d.height}}; };
  const std::int64_t cx = std::int64_t{window.position.x} + window.size.width / 2;
  const std::int64_t cy = std::int64_t{window.position.y} + window.size.height / 2;
  for (const auto& d : *displays) {
    const Rect r = rect(d);
    if (cx >= r.position.x && cx < right(r) && cy >= r.position.y && cy < bottom(r)) return r;
  }
  auto primary = std::find_if(displays->begin(), displays->end(), [](const auto& d) { return d.is_primary; });
  return rect(primary != displays->end() ? *primary : displays->front());
}

void PositionerPlugin::set_tray_rect(const Rect& rect) {
  std::lock_guard lock(mutex_);
  tray_ = rect;
}

std::optional<Rect> PositionerPlugin::tray_rect() const {
  std::lock_guard lock(mutex_);
  return tray_;
}

bool PositionerPlugin::invoke(std::string_view command, Invoke& call) {
  if (command == "set_tray_icon_state") {
    auto rect = rect_from_json(call.args, call.command);
    if (!rect) return call.reject(rect.error()), true;
    set_tray_rect(*rect);
    call.resolve(nullptr);
    return true;
  }
  if (command != "move_window" && command != "move_window_constrained") return false;
  auto position = call.args.find("position");
  if (position == call.args.end())
    return call.reject(fmt::format("invalid args for command `{}`: `position` is missing", call.command)), true;
  auto place = place_from_json(*position);
  if (!place) return call.reject(place.error()), true;
  auto window = call.window();
  if (!window) return call.reject(fmt::format("window not found: {}", call.window_label)), true;
  auto state = window->state();
  if (!state) return call.reject(state.error()), true;
  auto display = display_rect_of(Rect{state->outer_position, state->outer_size});
  if (!display) return call.reject(display.error()), true;
  auto target =
      place_window(*place, state->outer_size, *display, *display, tray_rect(), command == "move_window_constrained");
  if (!target) return call.reject(target.error()), true;
  auto moved = window->set_position(*target);
  if (!moved) return call.reject(moved.error()), true;
  call.resolve(nullptr);
  return true;
}

}  // namespace mykestrix::shell::positioner_plugin
