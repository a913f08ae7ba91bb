#pragma once
// Session events carried to the main thread through the window library's event queue, and
// the main-thread task runner.

#include <cstdint>

#include "util/sdl.h"

namespace kxmirror {

enum : std::uint32_t {
  VL_EVENT_NEW_FRAME = VL_SDL_EVENT_USER,
  VL_EVENT_OPEN_WINDOW,
  VL_EVENT_DEVICE_DISCONNECTED,
  VL_EVENT_SERVER_CONNECTION_FAILED,
  VL_EVENT_SERVER_CONNECTED,
  VL_EVENT_DEMUXER_ERROR,
  VL_EVENT_RECORDER_ERROR,
  VL_EVENT_TIME_LIMIT_REACHED,
  VL_EVENT_CONTROLLER_ERROR,
  VL_EVENT_AOA_OPEN_ERROR,
  VL_EVENT_DISCONNECTED_ICON_LOADED,
  VL_EVENT_DISCONNECTED_TIMEOUT,
};

// The window library's quit event, under the name the logs use for it.
inline constexpr std::uint32_t SDL_EVENT_QUIT = VL_SDL_EVENT_QUIT;

// Pushes an event with the user data1; logs "Could not post <name> event: <error>" on failure.
bool vl_push_event_impl(std::uint32_t type, void* data1, const char* name);

#define vl_push_event(TYPE) ::kxmirror::vl_push_event_impl(TYPE, nullptr, #TYPE)
#define vl_push_event_with_data(TYPE, DATA) ::kxmirror::vl_push_event_impl(TYPE, DATA, #TYPE)

// The main-thread task runner. init is called once on the main thread at start.
bool vl_main_thread_init();
void vl_main_thread_destroy();
// Runs fn(userdata) on the main thread; false once the runner stopped or when the library
// refuses.
bool vl_run_on_main_thread(void (*fn)(void*), void* userdata, bool wait);
// Refuses further functions, then runs those already queued.
void vl_main_thread_stop();

}  // namespace kxmirror
