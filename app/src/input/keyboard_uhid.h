#pragma once
// The UHID keyboard: a virtual HID keyboard that the device server creates, fed raw key
// reports over the control socket. It keeps the device's Caps Lock and Num Lock in step with
// the computer's, learning the device's state from the keyboard's LED output reports.

#include <cstddef>
#include <cstdint>

#include "control/controller.h"
#include "hid/hid_keyboard.h"
#include "input/input_events.h"

namespace kxmirror {

struct vl_keyboard_uhid {
  vl_key_processor key_processor;  // first: the processor's address is the keyboard's
  vl_hid_keyboard hid;
  vl_controller* controller = nullptr;
  // VL_KMOD_NUM and VL_KMOD_CAPS as the device is believed to have them.
  std::uint16_t device_mod = 0;
};

// Queues the device's creation; false when the controller refused it.
bool vl_keyboard_uhid_init(vl_keyboard_uhid* kb, vl_controller* controller);
// An LED output report from the device (main thread).
void vl_keyboard_uhid_process_hid_output(vl_keyboard_uhid* kb, const std::uint8_t* data, std::size_t size);

}  // namespace kxmirror
