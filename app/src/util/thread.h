#pragma once
// Threads, mutexes and condition variables over the window library. This is the client's one
// lock and condition family: every queue and every wait between its threads uses it.

#include "util/tick.h"

struct SDL_Thread;
struct SDL_mutex;
struct SDL_cond;

namespace kxmirror {

using vl_thread_fn = int (*)(void* userdata);

struct vl_thread {
  SDL_Thread* thread = nullptr;
};

struct vl_mutex {
  SDL_mutex* mutex = nullptr;
};

struct vl_cond {
  SDL_cond* cond = nullptr;
};

enum vl_thread_priority {
  VL_THREAD_PRIORITY_LOW = 0,
  VL_THREAD_PRIORITY_NORMAL = 1,
  VL_THREAD_PRIORITY_HIGH = 2,
  VL_THREAD_PRIORITY_TIME_CRITICAL = 3,
};

// Starts fn(userdata) on a new thread named name (at most 15 characters are kept).
bool vl_thread_create(vl_thread* thread, vl_thread_fn fn, const char* name, void* userdata);
// Waits for the thread to end; returns its function's result.
int vl_thread_join(vl_thread* thread);
// Sets the calling thread's priority.
bool vl_thread_set_priority(vl_thread_priority priority);

bool vl_mutex_init(vl_mutex* mutex);
void vl_mutex_destroy(vl_mutex* mutex);
void vl_mutex_lock(vl_mutex* mutex);
void vl_mutex_unlock(vl_mutex* mutex);

bool vl_cond_init(vl_cond* cond);
void vl_cond_destroy(vl_cond* cond);
void vl_cond_wait(vl_cond* cond, vl_mutex* mutex);
// Waits until signalled or the deadline passes. True when signalled, false on time-out;
// a deadline already passed returns false at once.
bool vl_cond_timedwait(vl_cond* cond, vl_mutex* mutex, vl_tick deadline);
// Holds the mutex for the scope.
class vl_lock_guard {
 public:
  explicit vl_lock_guard(vl_mutex* mutex) : mutex_(mutex) { vl_mutex_lock(mutex_); }
  ~vl_lock_guard() { vl_mutex_unlock(mutex_); }
  vl_lock_guard(const vl_lock_guard&) = delete;
  vl_lock_guard& operator=(const vl_lock_guard&) = delete;

 private:
  vl_mutex* mutex_;
};

// Wakes one waiter.
void vl_cond_signal(vl_cond* cond);
// Wakes every waiter.
void vl_cond_broadcast(vl_cond* cond);

}  // namespace kxmirror
