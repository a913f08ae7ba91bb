#pragma once
// The keyboard as a HID device over the accessory channel (aoa mode). The mouse and gamepads
// there are the HID processors over the accessory sink (usb/aoa_sink.h).

#include <cstdint>

#include "hid/hid_keyboard.h"
#include "input/input_events.h"
#include "usb/aoa_hid.h"

namespace kxmirror {

struct vl_keyboard_aoa {
  vl_key_processor key_processor;  // first: the processor's address is the keyboard's
  vl_hid_keyboard hid;
  vl_aoa* aoa = nullptr;
  bool mod_lock_synchronized = false;
};

// Queues the keyboard's registration (an open failure ends the run); false when refused.
bool vl_keyboard_aoa_init(vl_keyboard_aoa* kb, vl_aoa* aoa);

}  // namespace kxmirror
