#pragma once
// The default keyboard: window-library keys become Android key events, and characters travel as
// key events or as text depending on the injection mode.

#include <cstdint>

#include "control/controller.h"
#include "input/input_events.h"
#include "options.h"

namespace kxmirror {

struct vl_keyboard_sdk {
  vl_key_processor key_processor;  // first: the processor's address is the keyboard's
  vl_controller* controller = nullptr;
  vl_key_inject_mode key_inject_mode = VL_KEY_INJECT_MODE_MIXED;
  bool forward_key_repeat = true;
  std::uint32_t repeat = 0;
};

void vl_keyboard_sdk_init(vl_keyboard_sdk* kb, vl_controller* controller, vl_key_inject_mode key_inject_mode,
                          bool forward_key_repeat);

// Android meta-state for the window library's modifier bits.
std::uint32_t vl_keyboard_sdk_convert_meta_state(std::uint16_t mods_state);

}  // namespace kxmirror
