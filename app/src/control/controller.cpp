#include "control/controller.h"

#include <cstdlib>

#include "util/log.h"
#include "util/memory.h"

namespace kxmirror {

namespace {

// Only the sender thread touches it; one controller runs per session.
std::uint8_t serialize_buffer[VL_CONTROL_MSG_MAX_SIZE];

void on_receiver_ended(vl_receiver*, bool error, void* userdata) {
  vl_controller* controller = static_cast<vl_controller*>(userdata);
  controller->cbs->on_ended(controller, error, controller->cbs_userdata);
}

const vl_receiver_callbacks receiver_cbs = {on_receiver_ended};

// Appends a copy of msg; the ring grows by half (at least 10) when full. False on no memory.
bool queue_push(vl_controller* c, const vl_control_msg* msg) {
  if (c->queue_count == c->queue_capacity) {
    std::size_t grow = c->queue_capacity / 2;
    std::size_t capacity = c->queue_capacity + (grow < 10 ? 10 : grow);
    auto* storage = static_cast<vl_control_msg*>(vl_allocarray(capacity, sizeof(vl_control_msg)));
    if (!storage) {
      LOG_OOM();
      return false;
    }
    for (std::size_t i = 0; i < c->queue_count; ++i) {
      storage[i] = c->queue[(c->queue_head + i) % c->queue_capacity];
    }
    std::free(c->queue);
    c->queue = storage;
    c->queue_capacity = capacity;
    c->queue_head = 0;
  }
  c->queue[(c->queue_head + c->queue_count) % c->queue_capacity] = *msg;
  ++c->queue_count;
  return true;
}

vl_control_msg queue_take(vl_controller* c) {
  vl_control_msg msg = c->queue[c->queue_head];
  c->queue_head = (c->queue_head + 1) % c->queue_capacity;
  --c->queue_count;
  return msg;
}

int run_controller(void* data) {
  vl_controller* controller = static_cast<vl_controller*>(data);
  bool error = false;
  vl_mutex_lock(&controller->mutex);
  for (;;) {
    if (controller->stopped) {
      vl_mutex_unlock(&controller->mutex);
      LOGD("Controller stopped");
      break;
    }
    vl_control_msg msg;
    if (controller->resize_width) {
      msg.type = VL_CONTROL_MSG_TYPE_RESIZE_DISPLAY;
      msg.resize_display.width = controller->resize_width;
      msg.resize_display.height = controller->resize_height;
      controller->resize_width = 0;
      controller->resize_height = 0;
    } else if (!controller->queue_count) {
      vl_cond_wait(&controller->msg_cond, &controller->mutex);
      continue;
    } else {
      msg = queue_take(controller);
    }
    vl_mutex_unlock(&controller->mutex);

    if (vl_get_log_level() <= VL_LOG_LEVEL_VERBOSE) {
      vl_control_msg_log(&msg);
    }
    std::size_t length = vl_control_msg_serialize(&msg, serialize_buffer);
    if (!length) {
      vl_control_msg_destroy(&msg);
      error = true;
      break;
    }
    ssize_t w = net_send_all(controller->control_socket, serialize_buffer, length);
    vl_control_msg_destroy(&msg);
    if (w < 0 || static_cast<std::size_t>(w) != length) {
      LOGD("Controller stopped (socket closed)");
      break;
    }
    vl_mutex_lock(&controller->mutex);
  }
  controller->cbs->on_ended(controller, error, controller->cbs_userdata);
  return 0;
}

}  // namespace

bool vl_controller_init(vl_controller* controller, vl_socket control_socket, const vl_controller_callbacks* cbs,
                        void* cbs_userdata) {
  controller->queue =
      static_cast<vl_control_msg*>(vl_allocarray(VL_CONTROL_MSG_QUEUE_INITIAL_CAPACITY, sizeof(vl_control_msg)));
  if (!controller->queue) {
    LOG_OOM();
    return false;
  }
  controller->queue_capacity = VL_CONTROL_MSG_QUEUE_INITIAL_CAPACITY;
  controller->queue_head = 0;
  controller->queue_count = 0;
  vl_receiver_init(&controller->receiver, control_socket, &receiver_cbs, controller);
  if (!vl_mutex_init(&controller->mutex)) {
    std::free(controller->queue);
    return false;
  }
  if (!vl_cond_init(&controller->msg_cond)) {
    vl_mutex_destroy(&controller->mutex);
    std::free(controller->queue);
    return false;
  }
  controller->control_socket = control_socket;
  controller->stopped = false;
  controller->resize_width = 0;
  controller->resize_height = 0;
  controller->cbs = cbs;
  controller->cbs_userdata = cbs_userdata;
  return true;
}

void vl_controller_configure(vl_controller* controller, vl_acksync* acksync, vl_uhid_devices* uhid_devices) {
  controller->receiver.acksync = acksync;
  controller->receiver.uhid_devices = uhid_devices;
}

bool vl_controller_start(vl_controller* controller) {
  LOGD("Starting controller thread");
  if (!vl_thread_create(&controller->thread, run_controller, "vistrel-ctl", controller)) {
    LOGE("Could not start controller thread");
    return false;
  }
  if (!vl_receiver_start(&controller->receiver)) {
    vl_controller_stop(controller);
    vl_thread_join(&controller->thread);
    return false;
  }
  return true;
}

void vl_controller_stop(vl_controller* controller) {
  vl_lock_guard lock(&controller->mutex);
  controller->stopped = true;
  vl_cond_signal(&controller->msg_cond);
}

void vl_controller_join(vl_controller* controller) {
  vl_thread_join(&controller->thread);
  vl_receiver_join(&controller->receiver);
}

void vl_controller_destroy(vl_controller* controller) {
  vl_cond_destroy(&controller->msg_cond);
  vl_mutex_destroy(&controller->mutex);
  while (controller->queue_count) {
    vl_control_msg msg = queue_take(controller);
    vl_control_msg_destroy(&msg);
  }
  std::free(controller->queue);
  controller->queue = nullptr;
}

bool vl_controller_push_msg(vl_controller* controller, const vl_control_msg* msg) {
  vl_lock_guard lock(&controller->mutex);
  if (controller->queue_count >= VL_CONTROL_MSG_QUEUE_LIMIT && vl_control_msg_is_droppable(msg)) {
    return false;
  }
  bool was_empty = controller->queue_count == 0;
  if (!queue_push(controller, msg)) {
    return false;
  }
  if (was_empty) {
    vl_cond_signal(&controller->msg_cond);
  }
  return true;
}

void vl_controller_resize_display(vl_controller* controller, std::uint16_t width, std::uint16_t height) {
  vl_lock_guard lock(&controller->mutex);
  bool was_pending = controller->resize_width != 0;
  controller->resize_width = width;
  controller->resize_height = height;
  if (!was_pending) {
    vl_cond_signal(&controller->msg_cond);
  }
}

}  // namespace kxmirror
