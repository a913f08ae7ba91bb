#include "hid/hid_mouse.h"

#include <algorithm>

namespace kxmirror {

// A mouse with a pointer collection: 5 buttons and 3 bits of padding, X, Y and Wheel as
// relative signed bytes, then the consumer page's horizontal pan (AC Pan, 0x0238).
const std::uint8_t VL_HID_MOUSE_REPORT_DESC[] = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x05, 0x09, 0x19, 0x01, 0x29, 0x05, 0x15,
    0x00, 0x25, 0x01, 0x95, 0x05, 0x75, 0x01, 0x81, 0x02, 0x95, 0x01, 0x75, 0x03, 0x81, 0x01, 0x05, 0x01,
    0x09, 0x30, 0x09, 0x31, 0x09, 0x38, 0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x03, 0x81, 0x06, 0x05,
    0x0C, 0x0A, 0x38, 0x02, 0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x01, 0x81, 0x06, 0xC0, 0xC0,
};
const std::size_t VL_HID_MOUSE_REPORT_DESC_SIZE = sizeof(VL_HID_MOUSE_REPORT_DESC);

namespace {

// The window library's button masks (left 1, middle 2, right 4) in HID order (left, right,
// middle).
std::uint8_t buttons_of(std::uint8_t state) {
  std::uint8_t out = 0;
  if (state & VL_MOUSE_BUTTON_LEFT) {
    out |= 1 << 0;
  }
  if (state & VL_MOUSE_BUTTON_RIGHT) {
    out |= 1 << 1;
  }
  if (state & VL_MOUSE_BUTTON_MIDDLE) {
    out |= 1 << 2;
  }
  if (state & VL_MOUSE_BUTTON_X1) {
    out |= 1 << 3;
  }
  if (state & VL_MOUSE_BUTTON_X2) {
    out |= 1 << 4;
  }
  return out;
}

std::uint8_t clamp_rel(std::int32_t v) {
  return static_cast<std::uint8_t>(static_cast<std::int8_t>(std::clamp(v, -127, 127)));
}

void input_init(vl_hid_input* input) {
  *input = {};
  input->hid_id = VL_HID_ID_MOUSE;
  input->size = VL_HID_MOUSE_INPUT_SIZE;
}

// The whole steps of residual + amount; the fraction left stays in residual.
std::int32_t take_steps(float* residual, float amount) {
  float value = *residual + amount;
  if (value >= 127) {
    *residual = 0;
    return 127;
  }
  value = std::max(value, -127.0f);
  auto steps = static_cast<std::int32_t>(value);  // toward zero
  *residual = value - static_cast<float>(steps);
  return steps;
}

}  // namespace

void vl_hid_mouse_init(vl_hid_mouse* hid) { *hid = {}; }

void vl_hid_mouse_generate_open(vl_hid_open* open) {
  open->hid_id = VL_HID_ID_MOUSE;
  open->report_desc = VL_HID_MOUSE_REPORT_DESC;
  open->report_desc_size = VL_HID_MOUSE_REPORT_DESC_SIZE;
}

void vl_hid_mouse_generate_close(vl_hid_close* close) { close->hid_id = VL_HID_ID_MOUSE; }

void vl_hid_mouse_generate_input_from_motion(vl_hid_input* input, const vl_mouse_motion_event* event) {
  input_init(input);
  input->data[0] = buttons_of(event->buttons_state);
  input->data[1] = clamp_rel(event->xrel);
  input->data[2] = clamp_rel(event->yrel);
}

void vl_hid_mouse_generate_input_from_click(vl_hid_input* input, const vl_mouse_click_event* event) {
  input_init(input);
  input->data[0] = buttons_of(event->buttons_state);
}

bool vl_hid_mouse_generate_input_from_scroll(vl_hid_mouse* hid, vl_hid_input* input,
                                             const vl_mouse_scroll_event* event) {
  std::int32_t h = take_steps(&hid->residual_hscroll, event->hscroll);
  std::int32_t v = take_steps(&hid->residual_vscroll, event->vscroll);
  if (h == 0 && v == 0) {
    return false;
  }
  input_init(input);
  input->data[3] = static_cast<std::uint8_t>(static_cast<std::int8_t>(v));
  input->data[4] = static_cast<std::uint8_t>(static_cast<std::int8_t>(h));
  return true;
}

}  // namespace kxmirror
