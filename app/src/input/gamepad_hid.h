#pragma once
// The HID gamepads: each connected pad becomes a HID gamepad in a HID sink (a UHID device or
// the accessory channel), registered on connection and removed on removal.

#include "hid/hid_gamepad.h"
#include "input/hid_sink.h"
#include "input/input_events.h"

namespace kxmirror {

struct vl_gamepad_hid {
  vl_gamepad_processor gamepad_processor;  // first: the processor's address is the gamepad's
  vl_hid_gamepad hid;
  vl_hid_sink* sink = nullptr;
};

void vl_gamepad_hid_init(vl_gamepad_hid* gamepad, vl_hid_sink* sink);

}  // namespace kxmirror
