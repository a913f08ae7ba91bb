#pragma once
// The default mouse: clicks, motion, wheel and touch become touch and scroll injections.

#include <cstdint>

#include "control/controller.h"
#include "input/input_events.h"

namespace kxmirror {

struct vl_mouse_sdk {
  vl_mouse_processor mouse_processor;  // first: the processor's address is the mouse's
  vl_controller* controller = nullptr;
  bool mouse_hover = true;
};

void vl_mouse_sdk_init(vl_mouse_sdk* mouse, vl_controller* controller, bool mouse_hover);

// Android button bits for the window library's button mask.
std::uint32_t vl_mouse_sdk_convert_buttons(std::uint8_t buttons);

}  // namespace kxmirror
