#include "usb/aoa_keyboard.h"

#include "util/log.h"

namespace kxmirror {
namespace {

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

}  // namespace kxmirror
