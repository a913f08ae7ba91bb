#pragma once
// The UHID gamepads: each connected pad becomes a virtual HID gamepad on the device, created on
// connection and destroyed on removal.

#include "control/controller.h"
#include "hid/hid_gamepad.h"
#include "input/input_events.h"

namespace kxmirror {

// The identity the device sees: an Xbox 360 pad is what Android maps best.
inline constexpr std::uint16_t VL_GAMEPAD_UHID_VENDOR_ID = 0x045E;
inline constexpr std::uint16_t VL_GAMEPAD_UHID_PRODUCT_ID = 0x028E;
inline constexpr const char* VL_GAMEPAD_UHID_NAME = "Microsoft X-Box 360 Pad";

struct vl_gamepad_uhid {
  vl_gamepad_processor gamepad_processor;  // first: the processor's address is the gamepad's
  vl_hid_gamepad hid;
  vl_controller* controller = nullptr;
};

void vl_gamepad_uhid_init(vl_gamepad_uhid* gamepad, vl_controller* controller);

}  // namespace kxmirror
