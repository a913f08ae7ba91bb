#pragma once
// Routes the output reports of the device's virtual HID devices to their owner: only the
// keyboard has any (its LEDs).

#include <cstddef>
#include <cstdint>

namespace kxmirror {

struct vl_keyboard_uhid;

struct vl_uhid_devices {
  vl_keyboard_uhid* keyboard = nullptr;  // none without a UHID keyboard
};

void vl_uhid_devices_init(vl_uhid_devices* devices, vl_keyboard_uhid* keyboard);
// Main thread (a task the receiver posts).
void vl_uhid_devices_process_hid_output(vl_uhid_devices* devices, std::uint16_t id, const std::uint8_t* data,
                                        std::size_t size);

}  // namespace kxmirror
