#pragma once
// Tray icon and its menu. The core defines them; hosts implement TrayBackend (headless: a
// model tests can "click"; desktop: GtkStatusIcon). Events come back through
// HostEvents::tray_icon_event / menu_event (host.h) on the main thread.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/shell/window.h"

namespace mykestrix::shell {

// An RGBA image (the default window icon, tray images).
struct Icon {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct MenuItem {
  std::string id;  // empty for a separator
  std::string label;
  bool enabled = true;
  bool separator = false;
};

struct TrayConfig {
  std::string id;
  Icon icon;
  std::string tooltip;
  std::vector<MenuItem> menu;
  bool menu_on_left_click = true;
};

enum class MouseButton { Left, Right, Middle };
enum class MouseButtonState { Up, Down };

struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  Kind kind = Kind::Click;
  std::string id;  // the tray icon's id
  MouseButton button = MouseButton::Left;
  MouseButtonState state = MouseButtonState::Up;
  Position position;
};

class TrayBackend {
 public:
  virtual ~TrayBackend() = default;
  virtual ShellResult set_tooltip(const std::string& tooltip) = 0;
  virtual ShellResult set_icon(const Icon& icon) = 0;
  virtual ShellResult set_visible(bool visible) = 0;
  virtual ShellResult set_menu(const std::vector<MenuItem>& menu) = 0;
};

}  // namespace mykestrix::shell
