#include "sys/unix/quit_signal.h"

namespace kxmirror {

namespace {

sigset_t quit_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

void* run_quit_watcher(void* data) {
  auto* quit = static_cast<vl_quit_signal*>(data);
  sigset_t set = quit_signals();
  bool notified = false;
  for (;;) {
    int sig = 0;
    if (sigwait(&set, &sig)) {
      continue;
    }
    if (quit->stopping.load()) {
      return nullptr;
    }
    if (!notified) {
      notified = true;
      quit->on_quit(quit->userdata);
    }
  }
}

}  // namespace

bool vl_quit_signal_start(vl_quit_signal* quit, void (*on_quit)(void*), void* userdata) {
  quit->on_quit = on_quit;
  quit->userdata = userdata;
  sigset_t set = quit_signals();
  if (pthread_sigmask(SIG_BLOCK, &set, &quit->previous_mask)) {
    return false;
  }
  if (pthread_create(&quit->thread, nullptr, run_quit_watcher, quit)) {
    pthread_sigmask(SIG_SETMASK, &quit->previous_mask, nullptr);
    return false;
  }
  pthread_setname_np(quit->thread, "vistrel-quit");
  quit->started = true;
  return true;
}

void vl_quit_signal_stop(vl_quit_signal* quit) {
  if (!quit->started) {
    return;
  }
  quit->stopping.store(true);
  pthread_kill(quit->thread, SIGTERM);
  pthread_join(quit->thread, nullptr);
  quit->started = false;
  pthread_sigmask(SIG_SETMASK, &quit->previous_mask, nullptr);
}

}  // namespace kxmirror
