#pragma once
// The window model: what the core knows of a native window, and the interface a host
// implements for each window it creates. Every WindowBackend call is made on the main
// thread; `Window` (app.h) marshals calls from other threads there.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace mykestrix::shell {

using ShellResult = std::expected<void, std::string>;

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Size&) const = default;
};

struct Position {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Position&) const = default;
};

// Sizes and positions are in logical pixels (physical pixels divided by the window's scale
// factor) unless a name says physical.

// A window to create: from the application configuration or at run time.
struct WindowConfig {
  std::string label;
  std::string url = "index.html";  // an embedded page path (relative to "/")
  std::string title;
  Size size{800, 600};
  std::optional<Size> min_size;
  std::optional<Size> max_size;
  std::optional<Position> position;  // none: centred
  bool visible = true;
  bool decorations = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool focus = true;      // take the focus when shown
  bool focusable = true;  // false: never takes the keyboard focus, not even when clicked
  bool shadow = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  // Window and web view without a background of their own (red, green, blue and alpha
  // 0): what the page leaves unpainted shows the desktop below.
  bool transparent = false;
  bool file_drop = true;
};

// A snapshot of a window's state, as the pages and the back end read it.
struct WindowState {
  std::string title;
  bool visible = false;
  bool focused = false;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool decorated = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool enabled = true;
  bool focusable = true;
  bool ignore_cursor_events = false;  // clicks pass through to the windows below
  bool transparent = false;
  Size inner_size;
  Size outer_size;
  Position inner_position;
  Position outer_position;
  double scale_factor = 1.0;
  // The inner size and the outer position in physical pixels (desktop coordinates).
  Size physical_size;
  Position physical_position;
  std::string theme = "light";  // "light" or "dark"
};

// What the host does to a native window. The host applies a change and answers; the
// next state() shows it. Failures are texts for the caller.
class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  virtual WindowState state() const = 0;
  virtual ShellResult show() = 0;
  virtual ShellResult hide() = 0;
  virtual ShellResult set_focus() = 0;
  virtual ShellResult minimize() = 0;
  virtual ShellResult unminimize() = 0;
  virtual ShellResult maximize() = 0;
  virtual ShellResult unmaximize() = 0;
  virtual ShellResult set_fullscreen(bool on) = 0;
  virtual ShellResult set_size(Size size) = 0;
  virtual ShellResult set_min_size(std::optional<Size> size) = 0;
  virtual ShellResult set_position(Position position) = 0;
  virtual ShellResult center() = 0;
  virtual ShellResult set_title(const std::string& title) = 0;
  virtual ShellResult set_decorations(bool on) = 0;
  virtual ShellResult set_always_on_top(bool on) = 0;
  virtual ShellResult set_skip_taskbar(bool on) = 0;
  virtual ShellResult set_resizable(bool on) = 0;
  virtual ShellResult set_focusable(bool on) = 0;
  virtual ShellResult set_ignore_cursor_events(bool on) = 0;
  // The inner size / the outer position in physical pixels, whatever the scale factor.
  virtual ShellResult set_physical_size(Size size) = 0;
  virtual ShellResult set_physical_position(Position position) = 0;
  virtual ShellResult start_dragging() = 0;
  // Ends the native window now, without a close request. The host reports nothing back.
  virtual ShellResult destroy() = 0;
  // Evaluates a script in the window's web view.
  virtual void evaluate_script(const std::string& script) = 0;
  // Settles a call of the page / delivers an event to it. A web-view host calls the page's
  // bridge with the bodies and messages of wire.h; the headless host records them.
  virtual void deliver_answer(std::uint64_t id, bool ok, const nlohmann::ordered_json& value) = 0;
  virtual void deliver_event(const std::string& event, std::uint64_t event_id,
                             const nlohmann::ordered_json& payload) = 0;
};

}  // namespace mykestrix::shell
