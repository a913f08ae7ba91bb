#include "input/mouse_uhid.h"

#include <cstring>

#include "util/log.h"

namespace kxmirror {
namespace {

vl_mouse_uhid* mouse_of(vl_mouse_processor* mp) { return reinterpret_cast<vl_mouse_uhid*>(mp); }

void send_input(vl_mouse_uhid* mouse, const vl_hid_input& input, const char* name) {
  vl_control_msg msg;
  msg.type = VL_CONTROL_MSG_TYPE_UHID_INPUT;
  msg.uhid_input.id = input.hid_id;
  msg.uhid_input.size = input.size;
  std::memcpy(msg.uhid_input.data, input.data, input.size);
  if (!vl_controller_push_msg(mouse->controller, &msg)) {
    LOGE("Could not push UHID_INPUT message (%s)", name);
  }
}

void process_motion(vl_mouse_processor* mp, const vl_mouse_motion_event* event) {
  vl_hid_input input;
  vl_hid_mouse_generate_input_from_motion(&input, event);
  send_input(mouse_of(mp), input, "mouse motion");
}

void process_click(vl_mouse_processor* mp, const vl_mouse_click_event* event) {
  vl_hid_input input;
  vl_hid_mouse_generate_input_from_click(&input, event);
  send_input(mouse_of(mp), input, "mouse click");
}

void process_scroll(vl_mouse_processor* mp, const vl_mouse_scroll_event* event) {
  vl_hid_input input;
  if (vl_hid_mouse_generate_input_from_scroll(&mouse_of(mp)->hid, &input, event)) {
    send_input(mouse_of(mp), input, "mouse scroll");
  }
}

const vl_mouse_processor_ops OPS = {process_motion, process_click, process_scroll, nullptr};

}  // namespace

bool vl_mouse_uhid_init(vl_mouse_uhid* mouse, vl_controller* controller) {
  vl_hid_mouse_init(&mouse->hid);
  mouse->controller = controller;
  mouse->mouse_processor.relative_mode = true;
  mouse->mouse_processor.ops = &OPS;

  vl_hid_open open;
  vl_hid_mouse_generate_open(&open);
  vl_control_msg msg;
  msg.type = VL_CONTROL_MSG_TYPE_UHID_CREATE;
  msg.uhid_create.id = open.hid_id;
  msg.uhid_create.report_desc = open.report_desc;
  msg.uhid_create.report_desc_size = static_cast<std::uint16_t>(open.report_desc_size);
  if (!vl_controller_push_msg(controller, &msg)) {
    LOGE("Could not push UHID_CREATE message (mouse)");
    return false;
  }
  return true;
}

}  // namespace kxmirror
