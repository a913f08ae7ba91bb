#pragma once
// The window plugin ("window"): the pages' control of windows. Every command takes an
// optional `label` (default: the calling window).
//   show, hide, close, destroy, set_focus, minimize, unminimize, maximize, unmaximize,
//   toggle_maximize, internal_toggle_maximize, center, start_dragging -> null
//   set_size {value: {width, height}}, set_fullscreen {value: bool} -> null
//   is_visible, is_focused, is_maximized, is_minimized, is_fullscreen, is_decorated,
//   is_resizable, is_maximizable, is_minimizable, is_closable, is_always_on_top,
//   is_enabled -> bool
//   inner_size, outer_size -> {width, height}; inner_position, outer_position -> {x, y}
//   scale_factor -> number; title -> text; theme -> "light" | "dark"
//   get_all_windows -> [label, ...]
// `close` asks the page first: the window gets the event "mk://close-requested" and the
// page's handler ends with `destroy` (the bridge destroys the window itself when the page
// has no handler).
#include "platform/shell/plugin.h"

namespace mykestrix::shell::window_plugin {

class WindowPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "window"; }
  bool invoke(std::string_view command, Invoke& call) override;
};

}  // namespace mykestrix::shell::window_plugin
