#include "input/keyboard_uhid.h"

#include <cstring>

#include "util/log.h"
#include "util/sdl_input.h"

namespace kxmirror {
namespace {

constexpr std::uint32_t SCANCODE_CAPS_LOCK = 57;
constexpr std::uint32_t SCANCODE_NUM_LOCK = 83;
constexpr std::uint16_t LOCK_MODS = VL_KMOD_NUM | VL_KMOD_CAPS;

bool send_input(vl_controller* controller, const vl_hid_input& input) {
  vl_control_msg msg;
  msg.type = VL_CONTROL_MSG_TYPE_UHID_INPUT;
  msg.uhid_input.id = input.hid_id;
  msg.uhid_input.size = input.size;
  std::memcpy(msg.uhid_input.data, input.data, input.size);
  return vl_controller_push_msg(controller, &msg);
}

// Before a key that is not a lock key: when the computer's lock state differs from what the
// device is believed to have, press the differing lock keys on the device first.
void synchronize_locks(vl_keyboard_uhid* kb) {
  std::uint16_t computer = vl_sdl_get_mod_state() & LOCK_MODS;
  std::uint16_t diff = computer ^ kb->device_mod;
  if (!diff) {
    return;
  }
  kb->device_mod = computer;
  vl_hid_input input;
  if (!vl_hid_keyboard_generate_input_from_mods(&input, diff)) {
    return;
  }
  LOGV("HID keyboard state synchronized");
  if (!send_input(kb->controller, input)) {
    LOGE("Could not push UHID_INPUT message (key)");
  }
}

void process_key(vl_key_processor* kp, const vl_key_event* event, std::uint64_t /*ack_to_wait*/) {
  auto* kb = reinterpret_cast<vl_keyboard_uhid*>(kp);
  if (event->repeat) {
    return;
  }
  vl_hid_input input;
  if (!vl_hid_keyboard_generate_input_from_key(&kb->hid, &input, event)) {
    return;
  }
  // A lock key flips the believed state on press and on release alike; the device's LED
  // report that follows says what it really is.
  if (event->scancode == SCANCODE_CAPS_LOCK) {
    kb->device_mod ^= VL_KMOD_CAPS;
  } else if (event->scancode == SCANCODE_NUM_LOCK) {
    kb->device_mod ^= VL_KMOD_NUM;
  } else {
    synchronize_locks(kb);
  }
  if (!send_input(kb->controller, input)) {
    LOGE("Could not push UHID_INPUT message (key)");
  }
}

const vl_key_processor_ops OPS = {process_key, nullptr};

}  // namespace

bool vl_keyboard_uhid_init(vl_keyboard_uhid* kb, vl_controller* controller) {
  vl_hid_keyboard_init(&kb->hid);
  kb->controller = controller;
  kb->device_mod = 0;
  kb->key_processor.async_paste = false;
  kb->key_processor.hid = true;
  kb->key_processor.ops = &OPS;

  vl_hid_open open;
  vl_hid_keyboard_generate_open(&open);
  vl_control_msg msg;
  msg.type = VL_CONTROL_MSG_TYPE_UHID_CREATE;
  msg.uhid_create.id = open.hid_id;
  msg.uhid_create.vendor_id = 0;
  msg.uhid_create.product_id = 0;
  msg.uhid_create.name = nullptr;
  msg.uhid_create.report_desc = open.report_desc;
  msg.uhid_create.report_desc_size = static_cast<std::uint16_t>(open.report_desc_size);
  if (!vl_controller_push_msg(controller, &msg)) {
    LOGE("Could not send UHID_CREATE message (keyboard)");
    return false;
  }
  return true;
}

void vl_keyboard_uhid_process_hid_output(vl_keyboard_uhid* kb, const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    LOGE("Unexpected empty HID output message");
    return;
  }
  std::uint16_t mod = 0;
  if (data[0] & VL_HID_KEYBOARD_LED_NUM_LOCK) {
    mod |= VL_KMOD_NUM;
  }
  if (data[0] & VL_HID_KEYBOARD_LED_CAPS_LOCK) {
    mod |= VL_KMOD_CAPS;
  }
  kb->device_mod = mod;
}

}  // namespace kxmirror
