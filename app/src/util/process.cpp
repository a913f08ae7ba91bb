// Portable part of the child-process layer: the pipe loop and the process observer.

#include "util/process.h"

#include "util/log.h"

namespace kxmirror {

vl_process_result vl_process_execute(const char* const argv[], vl_pid* pid, unsigned flags) {
  return vl_process_execute_p(argv, pid, flags, nullptr, nullptr, nullptr);
}

std::ptrdiff_t vl_pipe_read_all(vl_pipe pipe, char* data, std::size_t len) {
  std::size_t copied = 0;
  while (len > 0) {
    std::ptrdiff_t r = vl_pipe_read(pipe, data, len);
    if (r <= 0) {
      return copied ? static_cast<std::ptrdiff_t>(copied) : r;
    }
    len -= static_cast<std::size_t>(r);
    data += r;
    copied += static_cast<std::size_t>(r);
  }
  return static_cast<std::ptrdiff_t>(copied);
}

namespace {

int run_observer(void* data) {
  auto* observer = static_cast<vl_process_observer*>(data);
  vl_process_wait(observer->pid, false);  // the handle stays with the owner
  {
    vl_lock_guard lock(&observer->mutex);
    observer->terminated = true;
    vl_cond_broadcast(&observer->cond);
  }
  if (observer->listener && observer->listener->on_terminated) {
    observer->listener->on_terminated(observer->listener_userdata);
  }
  return 0;
}

}  // namespace

bool vl_process_observer_init(vl_process_observer* observer, vl_pid pid, const vl_process_listener* listener,
                              void* listener_userdata) {
  observer->pid = pid;
  observer->terminated = false;
  observer->listener = listener;
  observer->listener_userdata = listener_userdata;
  if (!vl_mutex_init(&observer->mutex)) {
    return false;
  }
  if (!vl_cond_init(&observer->cond)) {
    vl_mutex_destroy(&observer->mutex);
    return false;
  }
  if (!vl_thread_create(&observer->thread, run_observer, "vistrel-proc", observer)) {
    vl_cond_destroy(&observer->cond);
    vl_mutex_destroy(&observer->mutex);
    return false;
  }
  return true;
}

bool vl_process_observer_timedwait(vl_process_observer* observer, vl_tick deadline) {
  vl_lock_guard lock(&observer->mutex);
  while (!observer->terminated) {
    if (!vl_cond_timedwait(&observer->cond, &observer->mutex, deadline)) {
      break;  // the deadline passed
    }
  }
  return observer->terminated;
}

void vl_process_observer_join(vl_process_observer* observer) { vl_thread_join(&observer->thread); }

void vl_process_observer_destroy(vl_process_observer* observer) {
  observer->listener = nullptr;
  vl_cond_destroy(&observer->cond);
  vl_mutex_destroy(&observer->mutex);
}

}  // namespace kxmirror
