#pragma once
// The interruptor lets one thread break another thread's blocking socket call or child-process
// wait. A thread about to block registers its socket or process, blocks, and unregisters after;
// the interruption shuts the registered socket or kills the registered process. Once triggered
// it stays triggered.

#include "util/net.h"
#include "util/process.h"
#include "util/thread.h"

namespace kxmirror {

struct vl_intr {
  vl_mutex mutex;
  vl_socket socket = nullptr;
  vl_pid process = VL_PROCESS_NONE;
  bool interrupted = false;
};

bool vl_intr_init(vl_intr* intr);
void vl_intr_destroy(vl_intr* intr);

// Every function accepts a null interruptor, which never triggers.
// Register (or, with none, unregister) the resource the calling thread is about to block on.
// Registering returns false and stores nothing when the interruptor was already triggered.
bool vl_intr_set_socket(vl_intr* intr, vl_socket socket);
bool vl_intr_set_process(vl_intr* intr, vl_pid pid);

void vl_intr_interrupt(vl_intr* intr);

bool vl_intr_is_interrupted(vl_intr* intr);

}  // namespace kxmirror
