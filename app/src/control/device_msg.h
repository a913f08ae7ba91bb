#pragma once
// The messages the device server sends back on the control socket: its clipboard text, the
// acknowledgement of a clipboard the client set, and the output reports of virtual HID devices.

#include <cstddef>
#include <cstdint>

namespace kxmirror {

// A device message must fit the receiver's buffer.
inline constexpr std::size_t VL_DEVICE_MSG_MAX_SIZE = 1 << 18;  // 256 KiB
// The longest clipboard text a message of that size holds (5 header bytes).
inline constexpr std::size_t VL_DEVICE_MSG_TEXT_MAX_LENGTH = VL_DEVICE_MSG_MAX_SIZE - 5;

enum vl_device_msg_type : std::uint8_t {
  VL_DEVICE_MSG_TYPE_CLIPBOARD = 0,
  VL_DEVICE_MSG_TYPE_ACK_CLIPBOARD = 1,
  VL_DEVICE_MSG_TYPE_UHID_OUTPUT = 2,
};

struct vl_device_msg {
  vl_device_msg_type type;
  union {
    struct {
      char* text;  // owned, NUL-terminated
    } clipboard;
    struct {
      std::uint64_t sequence;
    } ack_clipboard;
    struct {
      std::uint16_t id;
      std::uint16_t size;
      std::uint8_t* data;  // owned
    } uhid_output;
  };
};

// Parses one message from the start of buf: the bytes it took, 0 when buf holds only its
// beginning, -1 when the bytes are not a valid message (unknown type, a clipboard too long
// for any buffer) or memory ran out.
std::int64_t vl_device_msg_deserialize(const std::uint8_t* buf, std::size_t len, vl_device_msg* msg);

void vl_device_msg_destroy(vl_device_msg* msg);

}  // namespace kxmirror
