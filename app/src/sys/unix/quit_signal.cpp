#include "util/quit_signal.h"

#include <atomic>
#include <csignal>
#include <new>
#include <pthread.h>

namespace kxmirror {

struct vl_quit_signal_state {
  pthread_t thread{};
  sigset_t previous_mask{};
  std::atomic<bool> stopping{false};
  void (*on_quit)(void* userdata) = nullptr;
  void* userdata = nullptr;
};

namespace {

sigset_t quit_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

void* run_quit_watcher(void* data) {
  auto* state = static_cast<vl_quit_signal_state*>(data);
  sigset_t set = quit_signals();
  bool notified = false;
  for (;;) {
    int sig = 0;
    if (sigwait(&set, &sig)) {
      continue;
    }
    if (state->stopping.load()) {
      return nullptr;
    }
    if (!notified) {
      notified = true;
      state->on_quit(state->userdata);
    }
  }
}

}  // namespace

bool vl_quit_signal_start(vl_quit_signal* quit, void (*on_quit)(void*), void* userdata) {
  auto* state = new (std::nothrow) vl_quit_signal_state;
  if (!state) {
    return false;
  }
  state->on_quit = on_quit;
  state->userdata = userdata;
  sigset_t set = quit_signals();
  if (pthread_sigmask(SIG_BLOCK, &set, &state->previous_mask)) {
    delete state;
    return false;
  }
  if (pthread_create(&state->thread, nullptr, run_quit_watcher, state)) {
    pthread_sigmask(SIG_SETMASK, &state->previous_mask, nullptr);
    delete state;
    return false;
  }
  pthread_setname_np(state->thread, "vistrel-quit");
  quit->state = state;
  return true;
}

void vl_quit_signal_stop(vl_quit_signal* quit) {
  vl_quit_signal_state* state = quit->state;
  if (!state) {
    return;
  }
  state->stopping.store(true);
  pthread_kill(state->thread, SIGTERM);
  pthread_join(state->thread, nullptr);
  pthread_sigmask(SIG_SETMASK, &state->previous_mask, nullptr);
  delete state;
  quit->state = nullptr;
}

}  // namespace kxmirror
