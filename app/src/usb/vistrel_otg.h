#pragma once
// The OTG mode: no adb, no device server, no video. The keyboard, mouse and gamepads go to the
// device as HID over USB (the accessory protocol) from an empty window that takes the input.

#include "options.h"
#include "usb/usb_backend.h"

namespace kxmirror {

// 0 when the user quits, 1 on any failure, 2 when the device left. backend: null for libusb.
int vistrel_otg(const vl_options* options, vl_usb_backend* backend = nullptr);

}  // namespace kxmirror
