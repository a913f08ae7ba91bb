#pragma once
// Where a HID device's reports go. Each transport gives a sink: the device server's UHID
// devices over the control socket (input/uhid_sink.h) and the accessory channel over USB
// (usb/aoa_sink.h); the mouse and gamepad processors (input/mouse_hid.h, input/gamepad_hid.h)
// are written once over it.

#include <cstdint>
#include <optional>

#include "hid/hid_event.h"

namespace kxmirror {

// One device as a processor registers it.
struct vl_hid_device {
  const char* name;  // "mouse" or "gamepad", in the messages of a failure
  // A device whose registration fails ends the run; a pad that cannot be registered does not.
  bool required;
  std::optional<std::uint32_t> gamepad_id;  // a pad's joystick instance id
};

struct vl_hid_sink;

struct vl_hid_sink_ops {
  // Queues the device's registration; false (logged) when it could not be queued.
  bool (*open)(vl_hid_sink* sink, const vl_hid_device& device, const vl_hid_open& open);
  void (*close)(vl_hid_sink* sink, const vl_hid_device& device, const vl_hid_close& close);
  // `what` names the report in the message of a failure ("mouse motion").
  void (*input)(vl_hid_sink* sink, const vl_hid_input& input, const char* what);
};

struct vl_hid_sink {
  const vl_hid_sink_ops* ops = nullptr;
};

}  // namespace kxmirror
