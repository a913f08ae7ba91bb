#pragma once
// The thread that reads the device's messages from the control socket and acts on them: the
// clipboard text and the virtual HID devices' output reports go to the main thread,
// acknowledgements release the acknowledgement sync.

#include <cstddef>
#include <cstdint>

#include "util/acksync.h"
#include "util/net.h"
#include "util/thread.h"

namespace kxmirror {

struct vl_receiver;
struct vl_uhid_devices;

struct vl_receiver_callbacks {
  // Called once, on the receiver thread: error is false when the socket closed or failed,
  // true when the peer broke the protocol.
  void (*on_ended)(vl_receiver* receiver, bool error, void* userdata);
};

struct vl_receiver {
  vl_socket control_socket = nullptr;
  vl_thread thread;
  vl_acksync* acksync = nullptr;            // none unless configured
  vl_uhid_devices* uhid_devices = nullptr;  // none unless configured
  const vl_receiver_callbacks* cbs = nullptr;
  void* cbs_userdata = nullptr;
};

bool vl_receiver_init(vl_receiver* receiver, vl_socket control_socket, const vl_receiver_callbacks* cbs,
                      void* cbs_userdata);
bool vl_receiver_start(vl_receiver* receiver);
// Returns once the thread ended; the owner ends it by interrupting the socket.
void vl_receiver_join(vl_receiver* receiver);

}  // namespace kxmirror
