#pragma once
// The UHID sink: HID devices that the device server creates, fed over the control socket.

#include "control/controller.h"
#include "input/hid_sink.h"

namespace kxmirror {

// The identity a pad has on the device: an Xbox 360 pad is what Android maps best.
inline constexpr std::uint16_t VL_GAMEPAD_UHID_VENDOR_ID = 0x045E;
inline constexpr std::uint16_t VL_GAMEPAD_UHID_PRODUCT_ID = 0x028E;
inline constexpr const char* VL_GAMEPAD_UHID_NAME = "Microsoft X-Box 360 Pad";

struct vl_uhid_sink {
  vl_hid_sink sink;  // first: the sink's address is this record's
  vl_controller* controller = nullptr;
};

void vl_uhid_sink_init(vl_uhid_sink* uhid, vl_controller* controller);

}  // namespace kxmirror
