#include "util/timeout.h"

#include "util/log.h"

namespace kxmirror {

bool vl_timeout_init(vl_timeout* timeout) {
  if (!vl_mutex_init(&timeout->mutex)) {
    return false;
  }
  if (!vl_cond_init(&timeout->cond)) {
    vl_mutex_destroy(&timeout->mutex);
    return false;
  }
  timeout->stopped = false;
  return true;
}

void vl_timeout_destroy(vl_timeout* timeout) {
  vl_cond_destroy(&timeout->cond);
  vl_mutex_destroy(&timeout->mutex);
}

namespace {

int run_timeout(void* data) {
  auto* timeout = static_cast<vl_timeout*>(data);
  vl_mutex_lock(&timeout->mutex);
  bool timed_out = false;
  while (!timeout->stopped && !timed_out) {
    timed_out = !vl_cond_timedwait(&timeout->cond, &timeout->mutex, timeout->deadline);
  }
  // A stop that came first wins, even when the deadline passed meanwhile.
  bool fire = !timeout->stopped;
  vl_mutex_unlock(&timeout->mutex);
  if (fire) {
    timeout->on_timeout(timeout, timeout->userdata);
  }
  return 0;
}

}  // namespace

bool vl_timeout_start(vl_timeout* timeout, vl_tick deadline, vl_timeout_fn on_timeout, void* userdata) {
  timeout->deadline = deadline;
  timeout->on_timeout = on_timeout;
  timeout->userdata = userdata;
  if (!vl_thread_create(&timeout->thread, run_timeout, "vistrel-timeout", timeout)) {
    LOGE("Timeout: could not start thread");
    return false;
  }
  return true;
}

void vl_timeout_stop(vl_timeout* timeout) {
  vl_mutex_lock(&timeout->mutex);
  timeout->stopped = true;
  vl_cond_signal(&timeout->cond);
  vl_mutex_unlock(&timeout->mutex);
}

void vl_timeout_join(vl_timeout* timeout) { vl_thread_join(&timeout->thread); }

}  // namespace kxmirror
