#pragma once
// Ctrl+C (SIGINT) and SIGTERM turned into an orderly quit request: the signals are blocked in
// every thread and taken by one watcher thread, which calls the callback on the first one.

#include <atomic>
#include <csignal>
#include <pthread.h>

namespace kxmirror {

struct vl_quit_signal {
  pthread_t thread{};
  bool started = false;
  sigset_t previous_mask{};
  std::atomic<bool> stopping{false};
  void (*on_quit)(void* userdata) = nullptr;
  void* userdata = nullptr;
};

// Must be called before other threads start, so that they inherit the blocked mask.
bool vl_quit_signal_start(vl_quit_signal* quit, void (*on_quit)(void*), void* userdata);
void vl_quit_signal_stop(vl_quit_signal* quit);

}  // namespace kxmirror
