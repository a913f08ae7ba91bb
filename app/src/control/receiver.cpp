#include "control/receiver.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "control/device_msg.h"
#include "events.h"
#include "input/uhid_devices.h"
#include "util/log.h"
#include "util/sdl.h"
#include "util/str.h"

namespace kxmirror {

namespace {

// Only the receiver thread touches it; one receiver runs per session.
std::uint8_t receive_buffer[VL_DEVICE_MSG_MAX_SIZE];

// Runs on the main thread and owns the text.
void set_local_clipboard(void* userdata) {
  char* text = static_cast<char*>(userdata);
  std::optional<std::string> current = vl_sdl_get_clipboard_text();
  if (current && *current == text) {
    LOGD("Computer clipboard unchanged");
  } else if (vl_sdl_set_clipboard_text(text)) {
    LOGI("Device clipboard copied");
  } else {
    LOGE("Could not set clipboard: %s", vl_sdl_get_error());
  }
  std::free(text);
}

struct hid_output_task {
  vl_uhid_devices* devices;
  std::uint16_t id;
  std::uint16_t size;
  std::uint8_t* data;  // owned
};

// Runs on the main thread and owns the task.
void process_hid_output(void* userdata) {
  auto* task = static_cast<hid_output_task*>(userdata);
  vl_uhid_devices_process_hid_output(task->devices, task->id, task->data, task->size);
  std::free(task->data);
  std::free(task);
}

// Takes the message's data into a task for the main thread.
void post_hid_output(vl_uhid_devices* devices, vl_device_msg* msg) {
  auto* task = static_cast<hid_output_task*>(std::malloc(sizeof(hid_output_task)));
  if (!task) {
    LOG_OOM();
    return;
  }
  *task = {devices, msg->uhid_output.id, msg->uhid_output.size, msg->uhid_output.data};
  msg->uhid_output.data = nullptr;
  if (!vl_run_on_main_thread(process_hid_output, task, false)) {
    LOGW("Could not post UHID output to main thread");
    std::free(task->data);
    std::free(task);
  }
}

void process_msg(vl_receiver* receiver, vl_device_msg* msg) {
  switch (msg->type) {
    case VL_DEVICE_MSG_TYPE_CLIPBOARD: {
      char* text = msg->clipboard.text;
      msg->clipboard.text = nullptr;
      if (!vl_run_on_main_thread(set_local_clipboard, text, false)) {
        LOGW("Could not post clipboard to main thread");
        std::free(text);
      }
      break;
    }
    case VL_DEVICE_MSG_TYPE_ACK_CLIPBOARD:
      LOGD("Ack device clipboard sequence=%" PRIu64, msg->ack_clipboard.sequence);
      if (receiver->acksync) {
        vl_acksync_ack(receiver->acksync, msg->ack_clipboard.sequence);
      } else {
        LOGE("Received unexpected ack");
      }
      break;
    case VL_DEVICE_MSG_TYPE_UHID_OUTPUT:
      if (vl_get_log_level() <= VL_LOG_LEVEL_VERBOSE) {
        if (auto hex = vl_str_to_hex_string(msg->uhid_output.data, msg->uhid_output.size)) {
          LOGV("UHID output [%u] %s", unsigned{msg->uhid_output.id}, hex->c_str());
        } else {
          LOGV("UHID output [%u] size=%u", unsigned{msg->uhid_output.id}, unsigned{msg->uhid_output.size});
        }
      }
      if (receiver->uhid_devices) {
        post_hid_output(receiver->uhid_devices, msg);
      } else {
        LOGE("Received unexpected HID output message");
      }
      break;
  }
  vl_device_msg_destroy(msg);
}

// Processes every complete message at the start of buf; the bytes taken, or -1 on a protocol
// error.
std::int64_t process_msgs(vl_receiver* receiver, const std::uint8_t* buf, std::size_t len) {
  std::size_t head = 0;
  for (;;) {
    vl_device_msg msg;
    std::int64_t r = vl_device_msg_deserialize(buf + head, len - head, &msg);
    if (r == -1) {
      return -1;
    }
    if (r == 0) {
      return static_cast<std::int64_t>(head);
    }
    process_msg(receiver, &msg);
    head += static_cast<std::size_t>(r);
    if (head == len) {
      return static_cast<std::int64_t>(head);
    }
  }
}

int run_receiver(void* data) {
  vl_receiver* receiver = static_cast<vl_receiver*>(data);
  std::size_t head = 0;
  bool error = false;
  for (;;) {
    if (head == sizeof(receive_buffer)) {
      // A message larger than the buffer: the device server never sends one, so the peer is
      // not speaking the protocol.
      LOGE("Device message too large for the receive buffer");
      error = true;
      break;
    }
    ssize_t r = net_recv(receiver->control_socket, receive_buffer + head, sizeof(receive_buffer) - head);
    if (r <= 0) {
      LOGD("Receiver stopped");
      break;
    }
    head += static_cast<std::size_t>(r);
    std::int64_t consumed = process_msgs(receiver, receive_buffer, head);
    if (consumed == -1) {
      error = true;
      break;
    }
    if (consumed) {
      head -= static_cast<std::size_t>(consumed);
      std::memmove(receive_buffer, receive_buffer + consumed, head);
    }
  }
  receiver->cbs->on_ended(receiver, error, receiver->cbs_userdata);
  return 0;
}

}  // namespace

bool vl_receiver_init(vl_receiver* receiver, vl_socket control_socket, const vl_receiver_callbacks* cbs,
                      void* cbs_userdata) {
  receiver->control_socket = control_socket;
  receiver->acksync = nullptr;
  receiver->uhid_devices = nullptr;
  receiver->cbs = cbs;
  receiver->cbs_userdata = cbs_userdata;
  return true;
}

bool vl_receiver_start(vl_receiver* receiver) {
  LOGD("Starting receiver thread");
  if (!vl_thread_create(&receiver->thread, run_receiver, "vistrel-receiver", receiver)) {
    LOGE("Could not start receiver thread");
    return false;
  }
  return true;
}

void vl_receiver_join(vl_receiver* receiver) { vl_thread_join(&receiver->thread); }

}  // namespace kxmirror
