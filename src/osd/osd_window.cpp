#include "osd/osd_window.h"

#include <algorithm>

namespace mykestrix::osd {
namespace {

std::optional<shell::Window> osd_window(const shell::App& app) { return app.get_window(OSD_WINDOW_LABEL); }

// Every show re-applies these, so a notice can move to another display or corner, or change
// size. A window manager that refuses one of them leaves the notice usable: failures are
// not the caller's concern.
void place(const shell::Window& window, const OsdGeometry& g) {
  (void)window.set_focusable(false);
  (void)window.set_ignore_cursor_events(true);
  (void)window.set_physical_size(shell::Size{static_cast<std::uint32_t>(std::max(g.physical_width, 0)),
                                             static_cast<std::uint32_t>(std::max(g.physical_height, 0))});
  (void)window.set_physical_position(shell::Position{g.x, g.y});
}

}  // namespace

void OsdState::store_latest(const OsdPayload& payload) {
  std::lock_guard lock(mutex_);
  latest_ = payload;
}

std::optional<OsdPayload> OsdState::latest() const {
  std::lock_guard lock(mutex_);
  return latest_;
}

bool OsdState::begin_creation() {
  bool expected = false;
  return creation_in_progress_.compare_exchange_strong(expected, true);
}

void OsdState::end_creation() { creation_in_progress_.store(false); }

shell::WindowConfig osd_window_config(const OsdGeometry& geometry) {
  shell::WindowConfig c;
  c.label = OSD_WINDOW_LABEL;
  c.url = "osd.html";
  c.title = "OSD";
  c.size = shell::Size{static_cast<std::uint32_t>(std::max(geometry.logical_width, 0.0)),
                       static_cast<std::uint32_t>(std::max(geometry.logical_height, 0.0))};
  c.resizable = false;
  c.visible = false;
  c.transparent = true;
  c.decorations = false;
  c.shadow = false;
  c.always_on_top = true;
  c.focus = false;
  c.focusable = false;
  c.skip_taskbar = true;
  return c;
}

AppResult<std::string> build_osd_window(const shell::App& app, const std::optional<std::string>& position,
                                        std::optional<std::int32_t> display_index, std::optional<std::uint8_t> size,
                                        bool show) {
  if (osd_window(app)) return std::string("OSD window already exists");
  const OsdGeometry geometry = compute_osd_geometry(display_index, size, position);
  auto window = app.create_window(osd_window_config(geometry));
  if (!window) {
    // Another creation got there first: the window is there, which is what was asked for.
    if (window.error().find("already exists") != std::string::npos) return std::string("OSD window already exists");
    return std::unexpected(AppError::app_shell("Failed to create OSD window", ErrorSource::text(window.error())));
  }
  place(*window, geometry);
  if (show) (void)window->show();
  return std::string("OSD window created successfully");
}

AppResult<std::string> show_osd_window(const shell::App& app, OsdState& state, const OsdPayload& payload,
                                       std::optional<std::int32_t> display_index) {
  state.store_latest(payload);
  const OsdGeometry geometry = compute_osd_geometry(display_index, payload.size, payload.position);
  if (auto window = osd_window(app)) {
    place(*window, geometry);
    emit_osd_data(app, payload);
    (void)window->show();
    return std::string("OSD shown");
  }
  if (!state.begin_creation()) return std::string("OSD creation already in progress");
  auto built = build_osd_window(app, payload.position, display_index, payload.size, true);
  state.end_creation();
  if (osd_window(app)) emit_osd_data(app, payload);
  return built;
}

AppResult<std::string> prewarm_osd_window(const shell::App& app, OsdState& state) {
  if (osd_window(app)) return std::string("OSD window already exists");
  if (!state.begin_creation()) return std::string("OSD creation already in progress");
  auto built = build_osd_window(app, std::nullopt, std::nullopt, std::nullopt, false);
  state.end_creation();
  return built;
}

AppResult<std::string> hide_osd_window_inner(const shell::App& app) {
  auto window = osd_window(app);
  if (!window) return std::string("No OSD window found");
  if (auto hidden = window->hide(); !hidden)
    return std::unexpected(AppError::app_shell("Failed to hide OSD window", ErrorSource::text(hidden.error())));
  return std::string("OSD window hidden");
}

void emit_osd_data(const shell::App& app, const OsdPayload& payload) {
  app.emit(OSD_DATA_EVENT, serialize_osd_payload(payload));
}

}  // namespace mykestrix::osd
