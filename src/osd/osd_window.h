#pragma once
// The on-screen display window "osd" (page osd.html): built once, hidden or shown with a
// notice, never destroyed while the application runs. Every operation here may run on any
// thread; window calls are carried to the shell's main thread.
#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "osd/osd_geometry.h"
#include "osd/osd_payload.h"
#include "error/app_error.h"
#include "platform/shell/app.h"

namespace mykestrix::osd {

inline constexpr const char* OSD_WINDOW_LABEL = "osd";
inline constexpr const char* OSD_DATA_EVENT = "osd-data";

// The application's OSD state (a managed state).
class OsdState {
 public:
  // The notice of the last show request, kept for a page that loads after the event went out.
  void store_latest(const OsdPayload& payload);
  std::optional<OsdPayload> latest() const;
  // One window creation at a time: true for the caller that may build; end_creation() then.
  bool begin_creation();
  void end_creation();

 private:
  mutable std::mutex mutex_;
  std::optional<OsdPayload> latest_;
  std::atomic<bool> creation_in_progress_ = false;
};

// The window settings of the OSD: hidden, frameless, transparent, above all, never focused,
// off the taskbar, at the given logical size.
shell::WindowConfig osd_window_config(const OsdGeometry& geometry);

// Builds the window unless it exists: "OSD window already exists" / "OSD window created
// successfully", or "Failed to create OSD window: {why}".
AppResult<std::string> build_osd_window(const shell::App& app, const std::optional<std::string>& position,
                                        std::optional<std::int32_t> display_index, std::optional<std::uint8_t> size,
                                        bool show);
// Stores the notice, places and shows the window (building it when absent) and sends it.
AppResult<std::string> show_osd_window(const shell::App& app, OsdState& state, const OsdPayload& payload,
                                       std::optional<std::int32_t> display_index);
// Builds the window hidden at the base size on the primary display, unless it exists.
AppResult<std::string> prewarm_osd_window(const shell::App& app, OsdState& state);
// "OSD window hidden" / "No OSD window found", or "Failed to hide OSD window: {why}".
AppResult<std::string> hide_osd_window_inner(const shell::App& app);
// Sends "osd-data" with the notice to every web view.
void emit_osd_data(const shell::App& app, const OsdPayload& payload);

}  // namespace mykestrix::osd
