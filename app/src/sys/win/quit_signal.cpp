// Ctrl+C, Ctrl+Break and the console's close on Windows: the system calls the console handler
// on a thread of its own, which asks for the quit once.

#include "util/quit_signal.h"

#include <atomic>
#include <mutex>
#include <new>

#include "sys/win/win32.h"

namespace kxmirror {

struct vl_quit_signal_state {
  std::atomic<bool> notified{false};
  void (*on_quit)(void* userdata) = nullptr;
  void* userdata = nullptr;
};

namespace {

// The console handler takes no user pointer: the one active watcher is kept here.
std::mutex active_mutex;
vl_quit_signal_state* active = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  std::lock_guard lock(active_mutex);
  if (!active) {
    return FALSE;
  }
  if (!active->notified.exchange(true)) {
    active->on_quit(active->userdata);
  }
  return TRUE;
}

}  // namespace

bool vl_quit_signal_start(vl_quit_signal* quit, void (*on_quit)(void*), void* userdata) {
  auto* state = new (std::nothrow) vl_quit_signal_state;
  if (!state) {
    return false;
  }
  state->on_quit = on_quit;
  state->userdata = userdata;
  {
    std::lock_guard lock(active_mutex);
    active = state;
  }
  if (!SetConsoleCtrlHandler(on_console_event, TRUE)) {
    std::lock_guard lock(active_mutex);
    active = nullptr;
    delete state;
    return false;
  }
  quit->state = state;
  return true;
}

void vl_quit_signal_stop(vl_quit_signal* quit) {
  vl_quit_signal_state* state = quit->state;
  if (!state) {
    return;
  }
  SetConsoleCtrlHandler(on_console_event, FALSE);
  {
    // A handler already running finishes its callback before the state goes.
    std::lock_guard lock(active_mutex);
    active = nullptr;
  }
  delete state;
  quit->state = nullptr;
}

}  // namespace kxmirror
