#include "control/device_msg.h"

#include <cstdlib>
#include <cstring>

#include "util/binary.h"
#include "util/log.h"

namespace kxmirror {

std::int64_t vl_device_msg_deserialize(const std::uint8_t* buf, std::size_t len, vl_device_msg* msg) {
  if (!len) {
    return 0;
  }
  msg->type = static_cast<vl_device_msg_type>(buf[0]);
  switch (buf[0]) {
    case VL_DEVICE_MSG_TYPE_CLIPBOARD: {
      if (len < 5) {
        return 0;
      }
      // The peer's length is checked in 64 bits before anything is added to it or allocated:
      // a length near 2^32 must not wrap to a small bound.
      std::uint64_t text_len = vl_read32be(buf + 1);
      if (text_len > VL_DEVICE_MSG_TEXT_MAX_LENGTH) {
        LOGW("Device clipboard message too large: %llu bytes", static_cast<unsigned long long>(text_len));
        return -1;
      }
      if (len < 5 + text_len) {
        return 0;
      }
      char* text = static_cast<char*>(std::malloc(text_len + 1));
      if (!text) {
        LOG_OOM();
        return -1;
      }
      if (text_len) {
        std::memcpy(text, buf + 5, text_len);
      }
      text[text_len] = '\0';
      msg->clipboard.text = text;
      return static_cast<std::int64_t>(5 + text_len);
    }
    case VL_DEVICE_MSG_TYPE_ACK_CLIPBOARD:
      if (len < 9) {
        return 0;
      }
      msg->ack_clipboard.sequence = vl_read64be(buf + 1);
      return 9;
    case VL_DEVICE_MSG_TYPE_UHID_OUTPUT: {
      if (len < 5) {
        return 0;
      }
      std::uint16_t id = vl_read16be(buf + 1);
      std::size_t size = vl_read16be(buf + 3);
      if (len < 5 + size) {
        return 0;
      }
      std::uint8_t* data = nullptr;
      if (size) {
        data = static_cast<std::uint8_t*>(std::malloc(size));
        if (!data) {
          LOG_OOM();
          return -1;
        }
        std::memcpy(data, buf + 5, size);
      }
      msg->uhid_output.id = id;
      msg->uhid_output.size = static_cast<std::uint16_t>(size);
      msg->uhid_output.data = data;
      return static_cast<std::int64_t>(5 + size);
    }
    default:
      LOGW("Unknown device message type: %d", static_cast<int>(buf[0]));
      return -1;
  }
}

void vl_device_msg_destroy(vl_device_msg* msg) {
  switch (msg->type) {
    case VL_DEVICE_MSG_TYPE_CLIPBOARD:
      std::free(msg->clipboard.text);
      break;
    case VL_DEVICE_MSG_TYPE_UHID_OUTPUT:
      std::free(msg->uhid_output.data);
      break;
    default:
      break;
  }
}

}  // namespace kxmirror
