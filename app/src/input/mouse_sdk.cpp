#include "input/mouse_sdk.h"

#include "util/log.h"

namespace kxmirror {
namespace {

vl_mouse_sdk* from_processor(vl_mouse_processor* mp) { return reinterpret_cast<vl_mouse_sdk*>(mp); }

vl_control_msg touch_msg(vl_motion_action action, std::uint64_t pointer_id, const vl_position& position, float pressure,
                         std::uint32_t action_button, std::uint32_t buttons) {
  vl_control_msg msg{};
  msg.type = VL_CONTROL_MSG_TYPE_TOUCH;
  msg.inject_touch_event.action = action;
  msg.inject_touch_event.pointer_id = pointer_id;
  msg.inject_touch_event.position = position;
  msg.inject_touch_event.pressure = pressure;
  msg.inject_touch_event.action_button = action_button;
  msg.inject_touch_event.buttons = buttons;
  return msg;
}

void process_mouse_motion(vl_mouse_processor* mp, const vl_mouse_motion_event* event) {
  vl_mouse_sdk* mouse = from_processor(mp);
  bool pressed = event->buttons_state != 0;
  if (!pressed && !mouse->mouse_hover) {
    return;
  }
  vl_control_msg msg = touch_msg(pressed ? VL_MOTION_ACTION_MOVE : VL_MOTION_ACTION_HOVER_MOVE, event->pointer_id,
                                 event->position, 1.0f, 0, vl_mouse_sdk_convert_buttons(event->buttons_state));
  if (!vl_controller_push_msg(mouse->controller, &msg)) {
    LOGW("Could not request 'inject mouse motion event'");
  }
}

void process_mouse_click(vl_mouse_processor* mp, const vl_mouse_click_event* event) {
  vl_mouse_sdk* mouse = from_processor(mp);
  bool down = event->action == VL_ACTION_DOWN;
  vl_control_msg msg = touch_msg(down ? VL_MOTION_ACTION_DOWN : VL_MOTION_ACTION_UP, event->pointer_id, event->position,
                                 down ? 1.0f : 0.0f, vl_mouse_sdk_convert_buttons(event->button),
                                 vl_mouse_sdk_convert_buttons(event->buttons_state));
  if (!vl_controller_push_msg(mouse->controller, &msg)) {
    LOGW("Could not request 'inject mouse click event'");
  }
}

void process_mouse_scroll(vl_mouse_processor* mp, const vl_mouse_scroll_event* event) {
  vl_mouse_sdk* mouse = from_processor(mp);
  vl_control_msg msg{};
  msg.type = VL_CONTROL_MSG_TYPE_SCROLL;
  msg.inject_scroll_event.position = event->position;
  msg.inject_scroll_event.hscroll = event->hscroll;
  msg.inject_scroll_event.vscroll = event->vscroll;
  msg.inject_scroll_event.buttons = vl_mouse_sdk_convert_buttons(event->buttons_state);
  if (!vl_controller_push_msg(mouse->controller, &msg)) {
    LOGW("Could not request 'inject mouse scroll event'");
  }
}

void process_touch(vl_mouse_processor* mp, const vl_touch_event* event) {
  vl_mouse_sdk* mouse = from_processor(mp);
  vl_motion_action action = VL_MOTION_ACTION_MOVE;
  if (event->action == VL_TOUCH_ACTION_DOWN) {
    action = VL_MOTION_ACTION_DOWN;
  } else if (event->action == VL_TOUCH_ACTION_UP) {
    action = VL_MOTION_ACTION_UP;
  }
  vl_control_msg msg = touch_msg(action, event->pointer_id, event->position, event->pressure, 0, 0);
  if (!vl_controller_push_msg(mouse->controller, &msg)) {
    LOGW("Could not request 'inject touch event'");
  }
}

const vl_mouse_processor_ops OPS = {process_mouse_motion, process_mouse_click, process_mouse_scroll, process_touch};

}  // namespace

std::uint32_t vl_mouse_sdk_convert_buttons(std::uint8_t buttons) {
  std::uint32_t out = 0;
  if (buttons & VL_MOUSE_BUTTON_LEFT) {
    out |= VL_MOTION_BUTTON_PRIMARY;
  }
  if (buttons & VL_MOUSE_BUTTON_RIGHT) {
    out |= VL_MOTION_BUTTON_SECONDARY;
  }
  if (buttons & VL_MOUSE_BUTTON_MIDDLE) {
    out |= VL_MOTION_BUTTON_TERTIARY;
  }
  if (buttons & VL_MOUSE_BUTTON_X1) {
    out |= VL_MOTION_BUTTON_BACK;
  }
  if (buttons & VL_MOUSE_BUTTON_X2) {
    out |= VL_MOTION_BUTTON_FORWARD;
  }
  return out;
}

void vl_mouse_sdk_init(vl_mouse_sdk* mouse, vl_controller* controller, bool mouse_hover) {
  mouse->controller = controller;
  mouse->mouse_hover = mouse_hover;
  mouse->mouse_processor.relative_mode = false;
  mouse->mouse_processor.ops = &OPS;
}

}  // namespace kxmirror
