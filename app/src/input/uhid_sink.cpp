#include "input/uhid_sink.h"

#include <cstring>

#include "util/log.h"
#include "util/sdl_input.h"

namespace kxmirror {
namespace {

vl_controller* controller_of(vl_hid_sink* sink) { return reinterpret_cast<vl_uhid_sink*>(sink)->controller; }

bool open_device(vl_hid_sink* sink, const vl_hid_device& device, const vl_hid_open& open) {
  vl_control_msg msg;
  msg.type = VL_CONTROL_MSG_TYPE_UHID_CREATE;
  msg.uhid_create.id = open.hid_id;
  if (device.gamepad_id) {
    const char* name = vl_sdl_gamepad_name_for_id(*device.gamepad_id);
    LOGI("Gamepad added: [%u] %s", *device.gamepad_id, name ? name : "(null)");
    msg.uhid_create.vendor_id = VL_GAMEPAD_UHID_VENDOR_ID;
    msg.uhid_create.product_id = VL_GAMEPAD_UHID_PRODUCT_ID;
    msg.uhid_create.name = VL_GAMEPAD_UHID_NAME;
  }
  msg.uhid_create.report_desc = open.report_desc;
  msg.uhid_create.report_desc_size = static_cast<std::uint16_t>(open.report_desc_size);
  if (!vl_controller_push_msg(controller_of(sink), &msg)) {
    LOGE("Could not push UHID_CREATE message (%s)", device.name);
    return false;
  }
  return true;
}

void close_device(vl_hid_sink* sink, const vl_hid_device& device, const vl_hid_close& close) {
  if (device.gamepad_id) {
    LOGI("Gamepad removed: [%u]", *device.gamepad_id);
  }
  vl_control_msg msg;
  msg.type = VL_CONTROL_MSG_TYPE_UHID_DESTROY;
  msg.uhid_destroy.id = close.hid_id;
  if (!vl_controller_push_msg(controller_of(sink), &msg)) {
    LOGE("Could not push UHID_DESTROY message (%s)", device.name);
  }
}

void send_input(vl_hid_sink* sink, const vl_hid_input& input, const char* what) {
  vl_control_msg msg;
  msg.type = VL_CONTROL_MSG_TYPE_UHID_INPUT;
  msg.uhid_input.id = input.hid_id;
  msg.uhid_input.size = input.size;
  std::memcpy(msg.uhid_input.data, input.data, input.size);
  if (!vl_controller_push_msg(controller_of(sink), &msg)) {
    LOGE("Could not push UHID_INPUT message (%s)", what);
  }
}

const vl_hid_sink_ops OPS = {open_device, close_device, send_input};

}  // namespace

void vl_uhid_sink_init(vl_uhid_sink* uhid, vl_controller* controller) {
  uhid->controller = controller;
  uhid->sink.ops = &OPS;
}

}  // namespace kxmirror
