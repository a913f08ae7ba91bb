#pragma once
// The input events the input manager hands to the key, mouse and gamepad processors, and the
// processors' interfaces. Positions are in video-frame pixels; in relative mode they are zero.

#include <cstdint>

#include "control/control_msg.h"

namespace kxmirror {

enum vl_action : std::uint8_t {
  VL_ACTION_DOWN = 0,
  VL_ACTION_UP = 1,
};

enum vl_touch_action : std::uint8_t {
  VL_TOUCH_ACTION_MOVE = 0,
  VL_TOUCH_ACTION_DOWN = 1,
  VL_TOUCH_ACTION_UP = 2,
};

// The window library's mouse button masks.
enum : std::uint8_t {
  VL_MOUSE_BUTTON_LEFT = 1 << 0,
  VL_MOUSE_BUTTON_MIDDLE = 1 << 1,
  VL_MOUSE_BUTTON_RIGHT = 1 << 2,
  VL_MOUSE_BUTTON_X1 = 1 << 3,
  VL_MOUSE_BUTTON_X2 = 1 << 4,
};

// The window library's key modifier bits (SDL2 and SDL3 agree on these values).
enum : std::uint16_t {
  VL_KMOD_LSHIFT = 0x0001,
  VL_KMOD_RSHIFT = 0x0002,
  VL_KMOD_LCTRL = 0x0040,
  VL_KMOD_RCTRL = 0x0080,
  VL_KMOD_LALT = 0x0100,
  VL_KMOD_RALT = 0x0200,
  VL_KMOD_LGUI = 0x0400,
  VL_KMOD_RGUI = 0x0800,
  VL_KMOD_NUM = 0x1000,
  VL_KMOD_CAPS = 0x2000,
  VL_KMOD_SHIFT = VL_KMOD_LSHIFT | VL_KMOD_RSHIFT,
  VL_KMOD_CTRL = VL_KMOD_LCTRL | VL_KMOD_RCTRL,
  VL_KMOD_ALT = VL_KMOD_LALT | VL_KMOD_RALT,
  VL_KMOD_GUI = VL_KMOD_LGUI | VL_KMOD_RGUI,
};

struct vl_key_event {
  vl_action action;
  std::uint32_t keycode;   // window-library keycode
  std::uint32_t scancode;  // window-library scancode
  std::uint16_t mods_state;
  bool repeat;
};

struct vl_text_event {
  const char* text;  // UTF-8, borrowed for the call
};

struct vl_mouse_click_event {
  vl_position position;
  vl_action action;
  std::uint8_t button;  // one VL_MOUSE_BUTTON_* bit
  std::uint64_t pointer_id;
  std::uint8_t buttons_state;
};

struct vl_mouse_motion_event {
  vl_position position;
  std::uint64_t pointer_id;
  std::int32_t xrel;
  std::int32_t yrel;
  std::uint8_t buttons_state;
};

struct vl_mouse_scroll_event {
  vl_position position;
  float hscroll;
  float vscroll;
  std::uint8_t buttons_state;
};

struct vl_touch_event {
  vl_position position;
  vl_touch_action action;
  std::uint64_t pointer_id;
  float pressure;
};

struct vl_gamepad_device_event {
  std::uint32_t gamepad_id;  // the joystick instance id
};

enum vl_gamepad_axis : std::uint8_t {
  VL_GAMEPAD_AXIS_LEFTX = 0,
  VL_GAMEPAD_AXIS_LEFTY = 1,
  VL_GAMEPAD_AXIS_RIGHTX = 2,
  VL_GAMEPAD_AXIS_RIGHTY = 3,
  VL_GAMEPAD_AXIS_LEFT_TRIGGER = 4,
  VL_GAMEPAD_AXIS_RIGHT_TRIGGER = 5,
};

// The window library's gamepad buttons, south 0 to d-pad right 14.
enum vl_gamepad_button : std::uint8_t {
  VL_GAMEPAD_BUTTON_SOUTH = 0,
  VL_GAMEPAD_BUTTON_EAST = 1,
  VL_GAMEPAD_BUTTON_WEST = 2,
  VL_GAMEPAD_BUTTON_NORTH = 3,
  VL_GAMEPAD_BUTTON_BACK = 4,
  VL_GAMEPAD_BUTTON_GUIDE = 5,
  VL_GAMEPAD_BUTTON_START = 6,
  VL_GAMEPAD_BUTTON_LEFT_STICK = 7,
  VL_GAMEPAD_BUTTON_RIGHT_STICK = 8,
  VL_GAMEPAD_BUTTON_LEFT_SHOULDER = 9,
  VL_GAMEPAD_BUTTON_RIGHT_SHOULDER = 10,
  VL_GAMEPAD_BUTTON_DPAD_UP = 11,
  VL_GAMEPAD_BUTTON_DPAD_DOWN = 12,
  VL_GAMEPAD_BUTTON_DPAD_LEFT = 13,
  VL_GAMEPAD_BUTTON_DPAD_RIGHT = 14,
};

struct vl_gamepad_axis_event {
  std::uint32_t gamepad_id;
  std::uint8_t axis;  // vl_gamepad_axis
  std::int16_t value;
};

struct vl_gamepad_button_event {
  std::uint32_t gamepad_id;
  vl_action action;
  std::uint8_t button;  // vl_gamepad_button
};

struct vl_key_processor;
struct vl_key_processor_ops {
  // ack_to_wait: the clipboard sequence the key must wait for, 0 for none.
  void (*process_key)(vl_key_processor* kp, const vl_key_event* event, std::uint64_t ack_to_wait);
  void (*process_text)(vl_key_processor* kp, const vl_text_event* event);  // may be null
};

struct vl_key_processor {
  // The processor's reports do not travel on the control socket: a Ctrl+V must wait for the
  // clipboard's acknowledgement.
  bool async_paste = false;
  bool hid = false;
  const vl_key_processor_ops* ops = nullptr;
};

struct vl_mouse_processor;
struct vl_mouse_processor_ops {
  void (*process_mouse_motion)(vl_mouse_processor* mp, const vl_mouse_motion_event* event);
  void (*process_mouse_click)(vl_mouse_processor* mp, const vl_mouse_click_event* event);
  void (*process_mouse_scroll)(vl_mouse_processor* mp, const vl_mouse_scroll_event* event);  // may be null
  void (*process_touch)(vl_mouse_processor* mp, const vl_touch_event* event);                // may be null
};

struct vl_mouse_processor {
  // Sends relative motion; needs the pointer captured.
  bool relative_mode = false;
  const vl_mouse_processor_ops* ops = nullptr;
};

struct vl_gamepad_processor;
struct vl_gamepad_processor_ops {
  void (*process_gamepad_added)(vl_gamepad_processor* gp, const vl_gamepad_device_event* event);
  void (*process_gamepad_removed)(vl_gamepad_processor* gp, const vl_gamepad_device_event* event);
  void (*process_gamepad_axis)(vl_gamepad_processor* gp, const vl_gamepad_axis_event* event);
  void (*process_gamepad_button)(vl_gamepad_processor* gp, const vl_gamepad_button_event* event);
};

struct vl_gamepad_processor {
  const vl_gamepad_processor_ops* ops = nullptr;
};

}  // namespace kxmirror
