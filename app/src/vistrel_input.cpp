#include "vistrel_input.h"

#include <vector>

#include "util/log.h"
#include "util/sdl.h"
#include "util/sdl_input.h"

namespace kxmirror {
namespace {

bool wants_aoa(const vl_options& o) {
  return o.keyboard_input_mode == VL_KEYBOARD_INPUT_MODE_AOA || o.mouse_input_mode == VL_MOUSE_INPUT_MODE_AOA ||
         o.gamepad_input_mode == VL_GAMEPAD_INPUT_MODE_AOA;
}

bool init_aoa(vl_session_input* in, const vl_options& o, const char* serial, vl_usb_backend* backend) {
  if (!vl_acksync_init(&in->acksync)) {
    return false;
  }
  in->acksync_initialized = true;
  if (!vl_usb_init(&in->usb, backend)) {
    LOGE("Failed to initialize USB");
    return false;
  }
  in->usb_initialized = true;
  vl_usb_device device;
  if (!vl_usb_select_device(&in->usb, serial, &device)) {
    return false;
  }
  LOGI("USB device: %s (%04x:%04x) %s %s", device.serial, unsigned{device.vid}, unsigned{device.pid},
       device.manufacturer ? device.manufacturer : "(null)", device.product ? device.product : "(null)");
  // The session learns of a disconnection from its sockets: no callbacks.
  in->usb_connected = vl_usb_connect(&in->usb, &device, nullptr, nullptr);
  vl_usb_device_destroy(&in->usb, &device);
  if (!in->usb_connected) {
    LOGE("Failed to connect to USB device %s", serial);
    return false;
  }
  if (!vl_aoa_init(&in->aoa, &in->usb, &in->acksync)) {
    LOGE("Failed to enable HID over AOA");
    return false;
  }
  in->aoa_initialized = true;
  vl_aoa_sink_init(&in->aoa_sink, &in->aoa);
  if (o.keyboard_input_mode == VL_KEYBOARD_INPUT_MODE_AOA) {
    if (!vl_keyboard_aoa_init(&in->keyboard_aoa, &in->aoa)) {
      LOGE("Could not initialize HID keyboard");
      return false;
    }
    in->kp = &in->keyboard_aoa.key_processor;
  }
  if (o.mouse_input_mode == VL_MOUSE_INPUT_MODE_AOA) {
    if (!vl_mouse_hid_init(&in->mouse_aoa, &in->aoa_sink.sink)) {
      LOGE("Could not initialized HID mouse");
      return false;
    }
    in->mp = &in->mouse_aoa.mouse_processor;
  }
  if (o.gamepad_input_mode == VL_GAMEPAD_INPUT_MODE_AOA) {
    vl_gamepad_hid_init(&in->gamepad_aoa, &in->aoa_sink.sink);
    in->gp = &in->gamepad_aoa.gamepad_processor;
  }
  in->aoa_started = vl_aoa_start(&in->aoa);
  return in->aoa_started;
}

}  // namespace

bool vl_session_input_init(vl_session_input* in, const vl_options& o, vl_controller* controller, const char* serial,
                           vl_usb_backend* usb_backend) {
  if (wants_aoa(o) && !init_aoa(in, o, serial, usb_backend)) {
    // Undo what was done: the set-up ends here.
    vl_session_input_stop(in);
    vl_session_input_join_destroy(in);
    vl_session_input_destroy_acksync(in);
    in->kp = nullptr;
    in->mp = nullptr;
    in->gp = nullptr;
    return false;
  }

  vl_uhid_sink_init(&in->uhid_sink, controller);
  if (o.keyboard_input_mode == VL_KEYBOARD_INPUT_MODE_SDK) {
    vl_keyboard_sdk_init(&in->keyboard_sdk, controller, o.key_inject_mode, o.forward_key_repeat);
    in->kp = &in->keyboard_sdk.key_processor;
  } else if (o.keyboard_input_mode == VL_KEYBOARD_INPUT_MODE_UHID) {
    if (!vl_keyboard_uhid_init(&in->keyboard_uhid, controller)) {
      return false;
    }
    in->kp = &in->keyboard_uhid.key_processor;
  }
  if (o.mouse_input_mode == VL_MOUSE_INPUT_MODE_SDK) {
    vl_mouse_sdk_init(&in->mouse_sdk, controller, o.mouse_hover);
    in->mp = &in->mouse_sdk.mouse_processor;
  } else if (o.mouse_input_mode == VL_MOUSE_INPUT_MODE_UHID) {
    if (!vl_mouse_hid_init(&in->mouse_uhid, &in->uhid_sink.sink)) {
      return false;
    }
    in->mp = &in->mouse_uhid.mouse_processor;
  }
  if (o.gamepad_input_mode == VL_GAMEPAD_INPUT_MODE_UHID) {
    vl_gamepad_hid_init(&in->gamepad_uhid, &in->uhid_sink.sink);
    in->gp = &in->gamepad_uhid.gamepad_processor;
  }
  if (o.keyboard_input_mode == VL_KEYBOARD_INPUT_MODE_UHID) {
    vl_uhid_devices_init(&in->uhid_devices, &in->keyboard_uhid);
    in->has_uhid_devices = true;
  }
  return true;
}

vl_acksync* vl_session_input_acksync(vl_session_input* in) { return in->acksync_initialized ? &in->acksync : nullptr; }

vl_uhid_devices* vl_session_input_uhid_devices(vl_session_input* in) {
  return in->has_uhid_devices ? &in->uhid_devices : nullptr;
}

void vl_session_input_post_present_gamepads() {
  std::vector<std::uint32_t> ids;
  if (!vl_sdl_get_gamepads(&ids)) {
    LOGE("Could not list joysticks: %s", vl_sdl_get_error());
    return;
  }
  for (std::uint32_t id : ids) {
    if (!vl_sdl_push_gamepad_added(id)) {
      LOGE("Could not post %s event: %s", "SDL_EVENT_GAMEPAD_ADDED", vl_sdl_get_error());
    }
  }
}

void vl_session_input_stop(vl_session_input* in) {
  if (in->aoa_started) {
    vl_aoa_stop(&in->aoa);
  }
  if (in->usb_connected) {
    vl_usb_stop(&in->usb);
  }
}

void vl_session_input_join_destroy(vl_session_input* in) {
  if (in->aoa_started) {
    vl_aoa_join(&in->aoa);
    in->aoa_started = false;
  }
  if (in->aoa_initialized) {
    vl_aoa_destroy(&in->aoa);
    in->aoa_initialized = false;
  }
  if (in->usb_connected) {
    vl_usb_join(&in->usb);
    vl_usb_disconnect(&in->usb);
    in->usb_connected = false;
  }
  if (in->usb_initialized) {
    vl_usb_destroy(&in->usb);
    in->usb_initialized = false;
  }
}

void vl_session_input_destroy_acksync(vl_session_input* in) {
  if (in->acksync_initialized) {
    vl_acksync_destroy(&in->acksync);
    in->acksync_initialized = false;
  }
}

}  // namespace kxmirror
