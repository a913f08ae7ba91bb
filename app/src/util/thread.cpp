#include "util/thread.h"

#include "util/log.h"
#include "util/sdl.h"

namespace kxmirror {

bool vl_thread_create(vl_thread* thread, vl_thread_fn fn, const char* name, void* userdata) {
  thread->thread = vl_sdl_create_thread(fn, name, userdata);
  if (!thread->thread) {
    LOG_OOM();
    return false;
  }
  return true;
}

int vl_thread_join(vl_thread* thread) {
  int status = vl_sdl_wait_thread(thread->thread);
  thread->thread = nullptr;
  return status;
}

bool vl_thread_set_priority(vl_thread_priority priority) {
  if (!vl_sdl_set_current_thread_priority(priority)) {
    LOGD("Could not set thread priority: %s", vl_sdl_get_error());
    return false;
  }
  return true;
}

bool vl_mutex_init(vl_mutex* mutex) {
  mutex->mutex = vl_sdl_create_mutex();
  if (!mutex->mutex) {
    LOG_OOM();
    return false;
  }
  return true;
}

void vl_mutex_destroy(vl_mutex* mutex) {
  vl_sdl_destroy_mutex(mutex->mutex);
  mutex->mutex = nullptr;
}

void vl_mutex_lock(vl_mutex* mutex) { vl_sdl_lock_mutex(mutex->mutex); }
void vl_mutex_unlock(vl_mutex* mutex) { vl_sdl_unlock_mutex(mutex->mutex); }

bool vl_cond_init(vl_cond* cond) {
  cond->cond = vl_sdl_create_condition();
  if (!cond->cond) {
    LOG_OOM();
    return false;
  }
  return true;
}

void vl_cond_destroy(vl_cond* cond) {
  vl_sdl_destroy_condition(cond->cond);
  cond->cond = nullptr;
}

void vl_cond_wait(vl_cond* cond, vl_mutex* mutex) { vl_sdl_wait_condition(cond->cond, mutex->mutex); }

bool vl_cond_timedwait(vl_cond* cond, vl_mutex* mutex, vl_tick deadline) {
  vl_tick now = vl_tick_now();
  if (deadline <= now) {
    return false;
  }
  // Round up, so that a wait never ends before the deadline.
  vl_tick remaining_ms = (deadline - now + 999) / 1000;
  if (remaining_ms > INT32_MAX) {
    remaining_ms = INT32_MAX;
  }
  return vl_sdl_wait_condition_timeout(cond->cond, mutex->mutex, static_cast<std::int32_t>(remaining_ms));
}

void vl_cond_signal(vl_cond* cond) { vl_sdl_signal_condition(cond->cond); }
void vl_cond_broadcast(vl_cond* cond) { vl_sdl_broadcast_condition(cond->cond); }

}  // namespace kxmirror
