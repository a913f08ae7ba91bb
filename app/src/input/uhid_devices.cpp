#include "input/uhid_devices.h"

#include "hid/hid_event.h"
#include "input/keyboard_uhid.h"
#include "util/log.h"

namespace kxmirror {

void vl_uhid_devices_init(vl_uhid_devices* devices, vl_keyboard_uhid* keyboard) { devices->keyboard = keyboard; }

void vl_uhid_devices_process_hid_output(vl_uhid_devices* devices, std::uint16_t id, const std::uint8_t* data,
                                        std::size_t size) {
  if (id != VL_HID_ID_KEYBOARD) {
    LOGW("HID output ignored for id %u", unsigned{id});
    return;
  }
  if (!devices->keyboard) {
    LOGW("Unexpected keyboard HID output without UHID keyboard");
    return;
  }
  vl_keyboard_uhid_process_hid_output(devices->keyboard, data, size);
}

}  // namespace kxmirror
