#include "vistrel.h"

#include <cstdint>

#include "server.h"
#include "util/quit_signal.h"
#include "util/log.h"
#include "util/thread.h"
#include "util/tick.h"

namespace kxmirror {

namespace {

enum class server_outcome { pending, connected, failed, quit };

// What the server thread and the quit request tell the waiting main thread.
struct session_events {
  vl_mutex mutex;
  vl_cond cond;
  server_outcome outcome = server_outcome::pending;

  bool init() {
    if (!vl_mutex_init(&mutex)) {
      return false;
    }
    if (!vl_cond_init(&cond)) {
      vl_mutex_destroy(&mutex);
      return false;
    }
    return true;
  }

  void destroy() {
    vl_cond_destroy(&cond);
    vl_mutex_destroy(&mutex);
  }

  void post(server_outcome o) {
    vl_lock_guard lock(&mutex);
    if (outcome == server_outcome::pending) {
      outcome = o;
    }
    vl_cond_broadcast(&cond);
  }

  server_outcome wait() {
    vl_lock_guard lock(&mutex);
    while (outcome == server_outcome::pending) {
      vl_cond_wait(&cond, &mutex);
    }
    return outcome;
  }
};

void on_connection_failed(vl_server*, void* userdata) {
  static_cast<session_events*>(userdata)->post(server_outcome::failed);
}

void on_connected(vl_server*, void* userdata) {
  static_cast<session_events*>(userdata)->post(server_outcome::connected);
}

void on_disconnected(vl_server*, void*) { LOGD("Server disconnected"); }

void on_quit_requested(void* userdata) { static_cast<session_events*>(userdata)->post(server_outcome::quit); }

// A random 31-bit session identifier: the jrand48 generator seeded from the clock.
std::uint32_t make_scid() {
  vl_tick seed = vl_tick_now();
  unsigned short xsubi[3] = {
      static_cast<unsigned short>(seed),
      static_cast<unsigned short>(seed >> 16),
      static_cast<unsigned short>(seed >> 32),
  };
  return static_cast<std::uint32_t>(jrand48(xsubi)) & 0x7FFFFFFF;
}

}  // namespace

int vistrel(const vl_options* options) {
  if (!net_init()) {
    return 1;
  }

  session_events events;
  if (!events.init()) {
    return 1;
  }
  vl_server server;
  static const vl_server_callbacks cbs = {on_connection_failed, on_connected, on_disconnected};
  vl_server_params params = vl_server_params_from_options(make_scid(), *options);
  if (!vl_server_init(&server, params, &cbs, &events)) {
    events.destroy();
    return 1;
  }

  vl_quit_signal quit;
  if (!vl_quit_signal_start(&quit, on_quit_requested, &events)) {
    LOGW("Could not set Ctrl+C handler");
  }

  int ret = 1;
  if (vl_server_start(&server)) {
    server_outcome outcome = events.wait();
    if (options->list) {
      ret = outcome == server_outcome::failed ? 1 : 0;
    } else if (outcome == server_outcome::connected) {
      LOGD("Server connected");
      LOGI("Device: [%s]", server.info.device_name);
      // The media, window and input path of a session is not part of this build.
      LOGE("Mirroring is not available in this build");
      ret = 1;
    } else if (outcome == server_outcome::quit) {
      LOGD("User requested to quit");
      ret = 0;
    } else {
      LOGE("Server connection failed");
      ret = 1;
    }
    vl_server_stop(&server);
    vl_server_join(&server);
  }

  vl_quit_signal_stop(&quit);
  vl_server_destroy(&server);
  events.destroy();
  net_cleanup();
  return ret;
}

}  // namespace kxmirror
