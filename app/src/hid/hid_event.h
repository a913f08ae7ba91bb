#pragma once
// What both HID transports (UHID over the control socket, AOA over USB) carry: a device to
// open with its report descriptor, a device to close, and one input report. Reports carry no
// report id byte.

#include <cstddef>
#include <cstdint>

#include "control/control_msg.h"

namespace kxmirror {

inline constexpr std::uint16_t VL_HID_ID_KEYBOARD = 1;
inline constexpr std::uint16_t VL_HID_ID_MOUSE = 2;
inline constexpr std::uint16_t VL_HID_ID_GAMEPAD_FIRST = 3;
inline constexpr std::uint16_t VL_HID_ID_GAMEPAD_LAST = 10;

struct vl_hid_open {
  std::uint16_t hid_id = 0;
  const std::uint8_t* report_desc = nullptr;  // static
  std::size_t report_desc_size = 0;
};

struct vl_hid_close {
  std::uint16_t hid_id = 0;
};

struct vl_hid_input {
  std::uint16_t hid_id = 0;
  std::uint8_t data[VL_HID_MAX_SIZE] = {};
  std::uint8_t size = 0;
};

}  // namespace kxmirror
