#pragma once
// The HID keyboard: its report descriptor, the 8-byte boot-style input report built from the
// keys held, and the report that presses the lock keys to bring the device's Caps Lock and Num
// Lock in step with the computer's.

#include <cstddef>
#include <cstdint>

#include "hid/hid_event.h"
#include "input/input_events.h"

namespace kxmirror {

inline constexpr std::size_t VL_HID_KEYBOARD_KEYS = 0x66;  // usages 0x00 to 0x65
inline constexpr std::size_t VL_HID_KEYBOARD_INPUT_SIZE = 8;
// Output report bits (the keyboard's LEDs).
inline constexpr std::uint8_t VL_HID_KEYBOARD_LED_NUM_LOCK = 1 << 0;
inline constexpr std::uint8_t VL_HID_KEYBOARD_LED_CAPS_LOCK = 1 << 1;
inline constexpr std::uint32_t VL_HID_KEYBOARD_USAGE_CAPS_LOCK = 0x39;
inline constexpr std::uint32_t VL_HID_KEYBOARD_USAGE_NUM_LOCK = 0x53;

extern const std::uint8_t VL_HID_KEYBOARD_REPORT_DESC[];
extern const std::size_t VL_HID_KEYBOARD_REPORT_DESC_SIZE;

struct vl_hid_keyboard {
  bool keys[VL_HID_KEYBOARD_KEYS] = {};
};

void vl_hid_keyboard_init(vl_hid_keyboard* hid);
void vl_hid_keyboard_generate_open(vl_hid_open* open);
void vl_hid_keyboard_generate_close(vl_hid_close* close);

// False when the key is not one the report can carry (nothing to send).
bool vl_hid_keyboard_generate_input_from_key(vl_hid_keyboard* hid, vl_hid_input* input, const vl_key_event* event);
// The lock-key report for the Num Lock and Caps Lock bits of mods; false when neither is set.
bool vl_hid_keyboard_generate_input_from_mods(vl_hid_input* input, std::uint16_t mods_state);

}  // namespace kxmirror
