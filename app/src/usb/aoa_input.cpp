#include "usb/aoa_input.h"

#include "util/log.h"

namespace kxmirror {
namespace {

// ---- keyboard ----------------------------------------------------------------------------

void keyboard_process_key(vl_key_processor* kp, const vl_key_event* event, std::uint64_t ack_to_wait) {
  auto* kb = reinterpret_cast<vl_keyboard_aoa*>(kp);
  if (event->repeat) {
    return;
  }
  vl_hid_input input;
  if (!vl_hid_keyboard_generate_input_from_key(&kb->hid, &input, event)) {
    return;
  }
  if (!kb->mod_lock_synchronized) {
    // The device's lock keys are assumed off at start; no LED report comes back over AOA.
    vl_hid_input locks;
    if (!vl_hid_keyboard_generate_input_from_mods(&locks, event->mods_state)) {
      kb->mod_lock_synchronized = true;
    } else if (vl_aoa_push_input(kb->aoa, &locks)) {
      LOGD("HID keyboard state synchronized");
      kb->mod_lock_synchronized = true;
    } else {
      LOGW("Could not push AOA HID input (mod lock state)");
    }
  }
  if (!vl_aoa_push_input_with_ack_to_wait(kb->aoa, &input, ack_to_wait)) {
    LOGW("Could not push AOA HID input (key)");
  }
}

const vl_key_processor_ops KEYBOARD_OPS = {keyboard_process_key, nullptr};

// ---- mouse -------------------------------------------------------------------------------

vl_mouse_aoa* mouse_of(vl_mouse_processor* mp) { return reinterpret_cast<vl_mouse_aoa*>(mp); }

void mouse_push(vl_mouse_aoa* mouse, const vl_hid_input& input, const char* name) {
  if (!vl_aoa_push_input(mouse->aoa, &input)) {
    LOGW("Could not push AOA HID input (%s)", name);
  }
}

void mouse_process_motion(vl_mouse_processor* mp, const vl_mouse_motion_event* event) {
  vl_hid_input input;
  vl_hid_mouse_generate_input_from_motion(&input, event);
  mouse_push(mouse_of(mp), input, "mouse motion");
}

void mouse_process_click(vl_mouse_processor* mp, const vl_mouse_click_event* event) {
  vl_hid_input input;
  vl_hid_mouse_generate_input_from_click(&input, event);
  mouse_push(mouse_of(mp), input, "mouse click");
}

void mouse_process_scroll(vl_mouse_processor* mp, const vl_mouse_scroll_event* event) {
  vl_hid_input input;
  if (vl_hid_mouse_generate_input_from_scroll(&mouse_of(mp)->hid, &input, event)) {
    mouse_push(mouse_of(mp), input, "mouse scroll");
  }
}

const vl_mouse_processor_ops MOUSE_OPS = {mouse_process_motion, mouse_process_click, mouse_process_scroll, nullptr};

// ---- gamepad -----------------------------------------------------------------------------

vl_gamepad_aoa* gamepad_of(vl_gamepad_processor* gp) { return reinterpret_cast<vl_gamepad_aoa*>(gp); }

void gamepad_process_added(vl_gamepad_processor* gp, const vl_gamepad_device_event* event) {
  vl_gamepad_aoa* gamepad = gamepad_of(gp);
  vl_hid_open open;
  if (!vl_hid_gamepad_generate_open(&gamepad->hid, &open, event->gamepad_id)) {
    return;
  }
  // A pad that cannot be registered does not end the run.
  if (!vl_aoa_push_open(gamepad->aoa, &open, false)) {
    LOGW("Could not push AOA HID open (gamepad)");
  }
}

void gamepad_process_removed(vl_gamepad_processor* gp, const vl_gamepad_device_event* event) {
  vl_gamepad_aoa* gamepad = gamepad_of(gp);
  vl_hid_close close;
  if (!vl_hid_gamepad_generate_close(&gamepad->hid, &close, event->gamepad_id)) {
    return;
  }
  if (!vl_aoa_push_close(gamepad->aoa, &close)) {
    LOGW("Could not push AOA HID close (gamepad)");
  }
}

void gamepad_process_axis(vl_gamepad_processor* gp, const vl_gamepad_axis_event* event) {
  vl_hid_input input;
  if (vl_hid_gamepad_generate_input_from_axis(&gamepad_of(gp)->hid, &input, event) &&
      !vl_aoa_push_input(gamepad_of(gp)->aoa, &input)) {
    LOGW("Could not push AOA HID input (gamepad axis)");
  }
}

void gamepad_process_button(vl_gamepad_processor* gp, const vl_gamepad_button_event* event) {
  vl_hid_input input;
  if (vl_hid_gamepad_generate_input_from_button(&gamepad_of(gp)->hid, &input, event) &&
      !vl_aoa_push_input(gamepad_of(gp)->aoa, &input)) {
    LOGW("Could not push AOA HID input (gamepad button)");
  }
}

const vl_gamepad_processor_ops GAMEPAD_OPS = {gamepad_process_added, gamepad_process_removed, gamepad_process_axis,
                                              gamepad_process_button};

}  // namespace

bool vl_keyboard_aoa_init(vl_keyboard_aoa* kb, vl_aoa* aoa) {
  kb->aoa = aoa;
  vl_hid_open open;
  vl_hid_keyboard_generate_open(&open);
  if (!vl_aoa_push_open(aoa, &open, true)) {
    LOGW("Could not push AOA HID open (keyboard)");
    return false;
  }
  vl_hid_keyboard_init(&kb->hid);
  kb->mod_lock_synchronized = false;
  kb->key_processor.async_paste = true;
  kb->key_processor.hid = true;
  kb->key_processor.ops = &KEYBOARD_OPS;
  return true;
}

bool vl_mouse_aoa_init(vl_mouse_aoa* mouse, vl_aoa* aoa) {
  mouse->aoa = aoa;
  vl_hid_open open;
  vl_hid_mouse_generate_open(&open);
  if (!vl_aoa_push_open(aoa, &open, true)) {
    LOGW("Could not push AOA HID open (mouse)");
    return false;
  }
  vl_hid_mouse_init(&mouse->hid);
  mouse->mouse_processor.relative_mode = true;
  mouse->mouse_processor.ops = &MOUSE_OPS;
  return true;
}

void vl_gamepad_aoa_init(vl_gamepad_aoa* gamepad, vl_aoa* aoa) {
  gamepad->aoa = aoa;
  vl_hid_gamepad_init(&gamepad->hid);
  gamepad->gamepad_processor.ops = &GAMEPAD_OPS;
}

}  // namespace kxmirror
