#include "input/gamepad_hid.h"

namespace kxmirror {
namespace {

vl_gamepad_hid* gamepad_of(vl_gamepad_processor* gp) { return reinterpret_cast<vl_gamepad_hid*>(gp); }

vl_hid_device pad(std::uint32_t gamepad_id) { return {"gamepad", false, gamepad_id}; }

void process_added(vl_gamepad_processor* gp, const vl_gamepad_device_event* event) {
  vl_gamepad_hid* gamepad = gamepad_of(gp);
  vl_hid_open open;
  if (vl_hid_gamepad_generate_open(&gamepad->hid, &open, event->gamepad_id)) {
    gamepad->sink->ops->open(gamepad->sink, pad(event->gamepad_id), open);
  }
}

void process_removed(vl_gamepad_processor* gp, const vl_gamepad_device_event* event) {
  vl_gamepad_hid* gamepad = gamepad_of(gp);
  vl_hid_close close;
  if (vl_hid_gamepad_generate_close(&gamepad->hid, &close, event->gamepad_id)) {
    gamepad->sink->ops->close(gamepad->sink, pad(event->gamepad_id), close);
  }
}

void process_axis(vl_gamepad_processor* gp, const vl_gamepad_axis_event* event) {
  vl_gamepad_hid* gamepad = gamepad_of(gp);
  vl_hid_input input;
  if (vl_hid_gamepad_generate_input_from_axis(&gamepad->hid, &input, event)) {
    gamepad->sink->ops->input(gamepad->sink, input, "gamepad axis");
  }
}

void process_button(vl_gamepad_processor* gp, const vl_gamepad_button_event* event) {
  vl_gamepad_hid* gamepad = gamepad_of(gp);
  vl_hid_input input;
  if (vl_hid_gamepad_generate_input_from_button(&gamepad->hid, &input, event)) {
    gamepad->sink->ops->input(gamepad->sink, input, "gamepad button");
  }
}

const vl_gamepad_processor_ops OPS = {process_added, process_removed, process_axis, process_button};

}  // namespace

void vl_gamepad_hid_init(vl_gamepad_hid* gamepad, vl_hid_sink* sink) {
  vl_hid_gamepad_init(&gamepad->hid);
  gamepad->sink = sink;
  gamepad->gamepad_processor.ops = &OPS;
}

}  // namespace kxmirror
