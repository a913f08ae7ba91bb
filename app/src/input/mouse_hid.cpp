#include "input/mouse_hid.h"

namespace kxmirror {
namespace {

const vl_hid_device MOUSE = {"mouse", true, std::nullopt};

vl_mouse_hid* mouse_of(vl_mouse_processor* mp) { return reinterpret_cast<vl_mouse_hid*>(mp); }

void send(vl_mouse_hid* mouse, const vl_hid_input& input, const char* what) {
  mouse->sink->ops->input(mouse->sink, input, what);
}

void process_motion(vl_mouse_processor* mp, const vl_mouse_motion_event* event) {
  vl_hid_input input;
  vl_hid_mouse_generate_input_from_motion(&input, event);
  send(mouse_of(mp), input, "mouse motion");
}

void process_click(vl_mouse_processor* mp, const vl_mouse_click_event* event) {
  vl_hid_input input;
  vl_hid_mouse_generate_input_from_click(&input, event);
  send(mouse_of(mp), input, "mouse click");
}

void process_scroll(vl_mouse_processor* mp, const vl_mouse_scroll_event* event) {
  vl_hid_input input;
  if (vl_hid_mouse_generate_input_from_scroll(&mouse_of(mp)->hid, &input, event)) {
    send(mouse_of(mp), input, "mouse scroll");
  }
}

const vl_mouse_processor_ops OPS = {process_motion, process_click, process_scroll, nullptr};

}  // namespace

bool vl_mouse_hid_init(vl_mouse_hid* mouse, vl_hid_sink* sink) {
  vl_hid_mouse_init(&mouse->hid);
  mouse->sink = sink;
  mouse->mouse_processor.relative_mode = true;
  mouse->mouse_processor.ops = &OPS;
  vl_hid_open open;
  vl_hid_mouse_generate_open(&open);
  return sink->ops->open(sink, MOUSE, open);
}

}  // namespace kxmirror
