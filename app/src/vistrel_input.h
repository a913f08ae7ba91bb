#pragma once
// The mirroring session's input side: the keyboard, mouse and gamepad processors of each mode
// (sdk, uhid, aoa), the UHID device router, and for aoa mode the acknowledgement sync, the USB
// device and the accessory channel. The session calls these at its fixed set-up and teardown
// steps; each step acts only on what was set up.

#include "control/controller.h"
#include "input/gamepad_hid.h"
#include "input/input_events.h"
#include "input/keyboard_sdk.h"
#include "input/keyboard_uhid.h"
#include "input/mouse_sdk.h"
#include "input/mouse_hid.h"
#include "input/uhid_devices.h"
#include "input/uhid_sink.h"
#include "options.h"
#include "usb/aoa_hid.h"
#include "usb/aoa_keyboard.h"
#include "usb/aoa_sink.h"
#include "usb/usb.h"
#include "util/acksync.h"

namespace kxmirror {

struct vl_session_input {
  vl_keyboard_sdk keyboard_sdk;
  vl_mouse_sdk mouse_sdk;
  vl_keyboard_uhid keyboard_uhid;
  vl_uhid_sink uhid_sink;
  vl_mouse_hid mouse_uhid;
  vl_gamepad_hid gamepad_uhid;
  vl_uhid_devices uhid_devices;
  bool has_uhid_devices = false;

  vl_acksync acksync;
  bool acksync_initialized = false;
  vl_usb usb;
  bool usb_initialized = false;
  bool usb_connected = false;
  vl_aoa aoa;
  bool aoa_initialized = false;
  bool aoa_started = false;
  vl_keyboard_aoa keyboard_aoa;
  vl_aoa_sink aoa_sink;
  vl_mouse_hid mouse_aoa;
  vl_gamepad_hid gamepad_aoa;

  vl_key_processor* kp = nullptr;
  vl_mouse_processor* mp = nullptr;
  vl_gamepad_processor* gp = nullptr;
};

// After the controller's init, before its configure: the accessory channel (when a mode is
// aoa) on the USB device of serial, then the processors. False ends the set-up with 1.
// usb_backend: null for libusb.
bool vl_session_input_init(vl_session_input* in, const vl_options& options, vl_controller* controller,
                           const char* serial, vl_usb_backend* usb_backend = nullptr);
// What the controller's configure step takes (each may be null).
vl_acksync* vl_session_input_acksync(vl_session_input* in);
vl_uhid_devices* vl_session_input_uhid_devices(vl_session_input* in);
// Posts a gamepad-added event for each pad already connected, so that it opens like a new one.
void vl_session_input_post_present_gamepads();
// Teardown: wakes the accessory thread and the USB event thread.
void vl_session_input_stop(vl_session_input* in);
// Teardown: joins and releases the accessory channel and USB.
void vl_session_input_join_destroy(vl_session_input* in);
// Teardown, once the controller's receiver (which acknowledges into it) has been joined.
void vl_session_input_destroy_acksync(vl_session_input* in);

}  // namespace kxmirror
