#pragma once
// The HID mouse: relative reports into a HID sink (a UHID device or the accessory channel).

#include "hid/hid_mouse.h"
#include "input/hid_sink.h"
#include "input/input_events.h"

namespace kxmirror {

struct vl_mouse_hid {
  vl_mouse_processor mouse_processor;  // first: the processor's address is the mouse's
  vl_hid_mouse hid;
  vl_hid_sink* sink = nullptr;
};

// Queues the mouse's registration with the sink; false when the sink refused it.
bool vl_mouse_hid_init(vl_mouse_hid* mouse, vl_hid_sink* sink);

}  // namespace kxmirror
