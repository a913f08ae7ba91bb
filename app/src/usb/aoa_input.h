#pragma once
// The keyboard, mouse and gamepads as HID devices over the accessory channel (aoa mode).

#include <cstdint>

#include "hid/hid_gamepad.h"
#include "hid/hid_keyboard.h"
#include "hid/hid_mouse.h"
#include "input/input_events.h"
#include "usb/aoa_hid.h"

namespace kxmirror {

struct vl_keyboard_aoa {
  vl_key_processor key_processor;  // first: the processor's address is the keyboard's
  vl_hid_keyboard hid;
  vl_aoa* aoa = nullptr;
  bool mod_lock_synchronized = false;
};

struct vl_mouse_aoa {
  vl_mouse_processor mouse_processor;  // first
  vl_hid_mouse hid;
  vl_aoa* aoa = nullptr;
};

struct vl_gamepad_aoa {
  vl_gamepad_processor gamepad_processor;  // first
  vl_hid_gamepad hid;
  vl_aoa* aoa = nullptr;
};

// Queue the device's registration (an open failure ends the run); false when refused.
bool vl_keyboard_aoa_init(vl_keyboard_aoa* kb, vl_aoa* aoa);
bool vl_mouse_aoa_init(vl_mouse_aoa* mouse, vl_aoa* aoa);
void vl_gamepad_aoa_init(vl_gamepad_aoa* gamepad, vl_aoa* aoa);

}  // namespace kxmirror
