#pragma once
// The HID gamepads: eight slots, one per connected pad (HID ids 3 to 10), each with its
// buttons, sticks and triggers, and the 15-byte report built from a slot.

#include <cstddef>
#include <cstdint>

#include "hid/hid_event.h"
#include "input/input_events.h"

namespace kxmirror {

inline constexpr std::size_t VL_HID_MAX_GAMEPADS = 8;
inline constexpr std::size_t VL_HID_GAMEPAD_INPUT_SIZE = 15;

extern const std::uint8_t VL_HID_GAMEPAD_REPORT_DESC[];
extern const std::size_t VL_HID_GAMEPAD_REPORT_DESC_SIZE;

// Internal d-pad bits beside the 16 report buttons.
enum : std::uint32_t {
  VL_HID_GAMEPAD_DPAD_UP = 1u << 16,
  VL_HID_GAMEPAD_DPAD_DOWN = 1u << 17,
  VL_HID_GAMEPAD_DPAD_LEFT = 1u << 18,
  VL_HID_GAMEPAD_DPAD_RIGHT = 1u << 19,
};

struct vl_hid_gamepad_slot {
  std::uint32_t gamepad_id = 0;  // 0: free
  std::uint32_t buttons = 0;
  std::uint16_t axis_left_x = 0x8000;
  std::uint16_t axis_left_y = 0x8000;
  std::uint16_t axis_right_x = 0x8000;
  std::uint16_t axis_right_y = 0x8000;
  std::uint16_t axis_left_trigger = 0;
  std::uint16_t axis_right_trigger = 0;
};

struct vl_hid_gamepad {
  vl_hid_gamepad_slot slots[VL_HID_MAX_GAMEPADS];
};

void vl_hid_gamepad_init(vl_hid_gamepad* hid);
// False (with a warning) when every slot is taken.
bool vl_hid_gamepad_generate_open(vl_hid_gamepad* hid, vl_hid_open* open, std::uint32_t gamepad_id);
// False (with a warning) for a pad that has no slot.
bool vl_hid_gamepad_generate_close(vl_hid_gamepad* hid, vl_hid_close* close, std::uint32_t gamepad_id);
bool vl_hid_gamepad_generate_input_from_button(vl_hid_gamepad* hid, vl_hid_input* input,
                                               const vl_gamepad_button_event* event);
bool vl_hid_gamepad_generate_input_from_axis(vl_hid_gamepad* hid, vl_hid_input* input,
                                             const vl_gamepad_axis_event* event);

}  // namespace kxmirror
