#pragma once
// The UHID mouse: a virtual HID mouse that the device server creates, fed relative reports
// over the control socket.

#include "control/controller.h"
#include "hid/hid_mouse.h"
#include "input/input_events.h"

namespace kxmirror {

struct vl_mouse_uhid {
  vl_mouse_processor mouse_processor;  // first: the processor's address is the mouse's
  vl_hid_mouse hid;
  vl_controller* controller = nullptr;
};

// Queues the device's creation; false when the controller refused it.
bool vl_mouse_uhid_init(vl_mouse_uhid* mouse, vl_controller* controller);

}  // namespace kxmirror
