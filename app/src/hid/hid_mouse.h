#pragma once
// The HID mouse: its report descriptor and the 5-byte relative report (buttons, x, y, wheel,
// horizontal pan). Scroll amounts below one notch accumulate until they make a whole step.

#include <cstddef>
#include <cstdint>

#include "hid/hid_event.h"
#include "input/input_events.h"

namespace kxmirror {

inline constexpr std::size_t VL_HID_MOUSE_INPUT_SIZE = 5;

extern const std::uint8_t VL_HID_MOUSE_REPORT_DESC[];
extern const std::size_t VL_HID_MOUSE_REPORT_DESC_SIZE;

struct vl_hid_mouse {
  float residual_hscroll = 0;
  float residual_vscroll = 0;
};

void vl_hid_mouse_init(vl_hid_mouse* hid);
void vl_hid_mouse_generate_open(vl_hid_open* open);
void vl_hid_mouse_generate_close(vl_hid_close* close);

void vl_hid_mouse_generate_input_from_motion(vl_hid_input* input, const vl_mouse_motion_event* event);
void vl_hid_mouse_generate_input_from_click(vl_hid_input* input, const vl_mouse_click_event* event);
// False while the accumulated amounts make no whole step yet (nothing to send).
bool vl_hid_mouse_generate_input_from_scroll(vl_hid_mouse* hid, vl_hid_input* input,
                                             const vl_mouse_scroll_event* event);

}  // namespace kxmirror
