#pragma once
// Turns the window's input events into actions: shortcuts act on the window or the device; other
// keys and text go to the key processor, pointer and touch events to the mouse processor,
// gamepad events to the gamepad processor, dropped files to the file pusher. Also the secondary mouse-button bindings, the clipboard
// synchronisation before Ctrl+V and a virtual second finger for two-finger gestures. Main
// thread only.

#include <cstdint>

#include "control/controller.h"
#include "file_pusher.h"
#include "input/input_events.h"
#include "options.h"

union SDL_Event;

namespace kxmirror {

struct vl_screen;

struct vl_input_manager_params {
  vl_controller* controller = nullptr;  // none when control is off
  vl_file_pusher* fp = nullptr;
  vl_screen* screen = nullptr;
  vl_key_processor* kp = nullptr;
  vl_mouse_processor* mp = nullptr;
  vl_gamepad_processor* gp = nullptr;
  bool camera = false;
  vl_mouse_bindings mouse_bindings{};
  bool legacy_paste = false;
  bool clipboard_autosync = true;
  std::uint8_t shortcut_mods = VL_SHORTCUT_MOD_LALT | VL_SHORTCUT_MOD_LSUPER;
};

struct vl_input_manager {
  vl_controller* controller = nullptr;
  vl_file_pusher* fp = nullptr;
  vl_screen* screen = nullptr;
  vl_key_processor* kp = nullptr;
  vl_mouse_processor* mp = nullptr;
  vl_gamepad_processor* gp = nullptr;
  bool camera = false;
  vl_mouse_bindings mouse_bindings{};
  bool legacy_paste = false;
  bool clipboard_autosync = true;
  std::uint16_t sdl_shortcut_mods = 0;

  bool vfinger_down = false;
  bool vfinger_invert_x = false;
  bool vfinger_invert_y = false;
  std::uint8_t mouse_buttons_state = 0;

  // Consecutive presses of the same shortcut.
  std::uint32_t key_repeat = 0;
  std::uint32_t last_keycode = 0;
  std::uint16_t last_mod = 0;

  // The sequence of the next clipboard that must be acknowledged.
  std::uint64_t next_sequence = 1;
  bool disconnected = false;
};

void vl_input_manager_init(vl_input_manager* im, const vl_input_manager_params& params);
void vl_input_manager_handle_event(vl_input_manager* im, const SDL_Event* event);

}  // namespace kxmirror
