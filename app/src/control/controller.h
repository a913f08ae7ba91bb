#pragma once
// The client's side of the control socket. Producers on the main thread queue control messages;
// the sender thread serializes and writes them in order. A full queue refuses droppable messages
// so that input latency stays bounded; HID device creation and removal are never lost. A display
// resize bypasses the queue: only the newest size counts and it goes first.

#include <cstddef>
#include <cstdint>

#include "control/control_msg.h"
#include "control/receiver.h"
#include "util/acksync.h"
#include "util/net.h"
#include "util/thread.h"

namespace kxmirror {

// Droppable messages beyond this many queued are refused.
inline constexpr std::size_t VL_CONTROL_MSG_QUEUE_LIMIT = 60;
inline constexpr std::size_t VL_CONTROL_MSG_QUEUE_INITIAL_CAPACITY = 64;

struct vl_controller;
struct vl_uhid_devices;

struct vl_controller_callbacks {
  // error true: the controller failed (a message it cannot serialize, a protocol error from the
  // device); false: the socket closed or the controller was stopped. May come twice, once from
  // the sender and once from the receiver.
  void (*on_ended)(vl_controller* controller, bool error, void* userdata);
};

struct vl_controller {
  vl_socket control_socket = nullptr;
  vl_thread thread;
  vl_mutex mutex;
  vl_cond msg_cond;
  bool stopped = false;
  // A ring of messages held by value.
  vl_control_msg* queue = nullptr;
  std::size_t queue_capacity = 0;
  std::size_t queue_head = 0;  // index of the oldest
  std::size_t queue_count = 0;
  // Width 0 means no pending resize.
  std::uint16_t resize_width = 0;
  std::uint16_t resize_height = 0;
  vl_receiver receiver;
  const vl_controller_callbacks* cbs = nullptr;
  void* cbs_userdata = nullptr;
};

bool vl_controller_init(vl_controller* controller, vl_socket control_socket, const vl_controller_callbacks* cbs,
                        void* cbs_userdata);
// Hands the acknowledgement sync and the UHID device router (each may be null) to the
// receiver; before start.
void vl_controller_configure(vl_controller* controller, vl_acksync* acksync, vl_uhid_devices* uhid_devices = nullptr);
bool vl_controller_start(vl_controller* controller);
// Ends the sender at its next pick; the receiver ends when the owner interrupts the socket.
void vl_controller_stop(vl_controller* controller);
void vl_controller_join(vl_controller* controller);
// Frees the messages never sent.
void vl_controller_destroy(vl_controller* controller);

// Queues the message; on success the controller owns it (and its text). False when refused:
// the caller keeps the message and must destroy it.
bool vl_controller_push_msg(vl_controller* controller, const vl_control_msg* msg);
// Records a pending display resize, replacing any earlier one.
void vl_controller_resize_display(vl_controller* controller, std::uint16_t width, std::uint16_t height);

}  // namespace kxmirror
