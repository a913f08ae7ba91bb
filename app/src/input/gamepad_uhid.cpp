#include "input/gamepad_uhid.h"

#include <cstring>

#include "util/log.h"
#include "util/sdl_input.h"

namespace kxmirror {
namespace {

vl_gamepad_uhid* gamepad_of(vl_gamepad_processor* gp) { return reinterpret_cast<vl_gamepad_uhid*>(gp); }

void send_input(vl_gamepad_uhid* gamepad, const vl_hid_input& input, const char* name) {
  vl_control_msg msg;
  msg.type = VL_CONTROL_MSG_TYPE_UHID_INPUT;
  msg.uhid_input.id = input.hid_id;
  msg.uhid_input.size = input.size;
  std::memcpy(msg.uhid_input.data, input.data, input.size);
  if (!vl_controller_push_msg(gamepad->controller, &msg)) {
    LOGE("Could not push UHID_INPUT message (%s)", name);
  }
}

void process_added(vl_gamepad_processor* gp, const vl_gamepad_device_event* event) {
  vl_gamepad_uhid* gamepad = gamepad_of(gp);
  vl_hid_open open;
  if (!vl_hid_gamepad_generate_open(&gamepad->hid, &open, event->gamepad_id)) {
    return;
  }
  const char* name = vl_sdl_gamepad_name_for_id(event->gamepad_id);
  LOGI("Gamepad added: [%u] %s", event->gamepad_id, name ? name : "(null)");

  vl_control_msg msg;
  msg.type = VL_CONTROL_MSG_TYPE_UHID_CREATE;
  msg.uhid_create.id = open.hid_id;
  msg.uhid_create.vendor_id = VL_GAMEPAD_UHID_VENDOR_ID;
  msg.uhid_create.product_id = VL_GAMEPAD_UHID_PRODUCT_ID;
  msg.uhid_create.name = VL_GAMEPAD_UHID_NAME;
  msg.uhid_create.report_desc = open.report_desc;
  msg.uhid_create.report_desc_size = static_cast<std::uint16_t>(open.report_desc_size);
  if (!vl_controller_push_msg(gamepad->controller, &msg)) {
    LOGE("Could not push UHID_CREATE message (gamepad)");
  }
}

void process_removed(vl_gamepad_processor* gp, const vl_gamepad_device_event* event) {
  vl_gamepad_uhid* gamepad = gamepad_of(gp);
  vl_hid_close close;
  if (!vl_hid_gamepad_generate_close(&gamepad->hid, &close, event->gamepad_id)) {
    return;
  }
  LOGI("Gamepad removed: [%u]", event->gamepad_id);
  vl_control_msg msg;
  msg.type = VL_CONTROL_MSG_TYPE_UHID_DESTROY;
  msg.uhid_destroy.id = close.hid_id;
  if (!vl_controller_push_msg(gamepad->controller, &msg)) {
    LOGE("Could not push UHID_DESTROY message (gamepad)");
  }
}

void process_axis(vl_gamepad_processor* gp, const vl_gamepad_axis_event* event) {
  vl_hid_input input;
  if (vl_hid_gamepad_generate_input_from_axis(&gamepad_of(gp)->hid, &input, event)) {
    send_input(gamepad_of(gp), input, "gamepad axis");
  }
}

void process_button(vl_gamepad_processor* gp, const vl_gamepad_button_event* event) {
  vl_hid_input input;
  if (vl_hid_gamepad_generate_input_from_button(&gamepad_of(gp)->hid, &input, event)) {
    send_input(gamepad_of(gp), input, "gamepad button");
  }
}

const vl_gamepad_processor_ops OPS = {process_added, process_removed, process_axis, process_button};

}  // namespace

void vl_gamepad_uhid_init(vl_gamepad_uhid* gamepad, vl_controller* controller) {
  vl_hid_gamepad_init(&gamepad->hid);
  gamepad->controller = controller;
  gamepad->gamepad_processor.ops = &OPS;
}

}  // namespace kxmirror
