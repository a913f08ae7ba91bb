#include "events.h"

#include "util/log.h"
#include "util/thread.h"

namespace kxmirror {

bool vl_push_event_impl(std::uint32_t type, void* data1, const char* name) {
  if (!vl_sdl_push_event(type, data1)) {
    LOGE("Could not post %s event: %s", name, vl_sdl_get_error());
    return false;
  }
  return true;
}

namespace {

// Makes stop and run exclusive, so that nothing is queued once the main loop ended.
struct main_thread_runner {
  vl_mutex mutex;
  bool stopped = false;
};
main_thread_runner g_runner;

}  // namespace

bool vl_main_thread_init() {
  g_runner.stopped = false;
  vl_sdl_set_main_thread();
  return vl_mutex_init(&g_runner.mutex);
}

void vl_main_thread_destroy() { vl_mutex_destroy(&g_runner.mutex); }

bool vl_run_on_main_thread(void (*fn)(void*), void* userdata, bool wait) {
  vl_mutex_lock(&g_runner.mutex);
  bool ok = false;
  if (!g_runner.stopped) {
    ok = vl_sdl_run_on_main_thread(fn, userdata, wait);
    if (!ok) {
      LOGW("Could not run on main thread: %s", vl_sdl_get_error());
    }
  }
  vl_mutex_unlock(&g_runner.mutex);
  return ok;
}

void vl_main_thread_stop() {
  vl_mutex_lock(&g_runner.mutex);
  g_runner.stopped = true;
  vl_mutex_unlock(&g_runner.mutex);
  vl_sdl_pump_events();
}

}  // namespace kxmirror
