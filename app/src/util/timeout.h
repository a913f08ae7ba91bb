#pragma once
// A single deadline with a callback, on a thread of its own ("vistrel-timeout").

#include "util/thread.h"
#include "util/tick.h"

namespace kxmirror {

struct vl_timeout;

using vl_timeout_fn = void (*)(vl_timeout* timeout, void* userdata);

struct vl_timeout {
  vl_thread thread;
  vl_tick deadline = 0;
  vl_mutex mutex;
  vl_cond cond;
  bool stopped = false;
  vl_timeout_fn on_timeout = nullptr;
  void* userdata = nullptr;
};

bool vl_timeout_init(vl_timeout* timeout);
void vl_timeout_destroy(vl_timeout* timeout);
// Starts the thread, which calls on_timeout once the deadline passes, unless stopped first.
bool vl_timeout_start(vl_timeout* timeout, vl_tick deadline, vl_timeout_fn on_timeout, void* userdata);
// Stops the wait; on_timeout is then not called.
void vl_timeout_stop(vl_timeout* timeout);
void vl_timeout_join(vl_timeout* timeout);

}  // namespace kxmirror
