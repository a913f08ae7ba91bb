#pragma once
// Ctrl+C and the termination request turned into an orderly quit request: on this machine
// SIGINT and SIGTERM are blocked in every thread and taken by one watcher thread, which calls
// the callback on the first one (sys/<os>/quit_signal.cpp).

namespace kxmirror {

struct vl_quit_signal_state;

struct vl_quit_signal {
  vl_quit_signal_state* state = nullptr;
};

// Must be called before other threads start, so that they inherit the blocked mask.
bool vl_quit_signal_start(vl_quit_signal* quit, void (*on_quit)(void*), void* userdata);
void vl_quit_signal_stop(vl_quit_signal* quit);

}  // namespace kxmirror
