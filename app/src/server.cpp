// The server's lifecycle: its thread runs the steps towards the device in order, reports the
// outcome through the callbacks, then waits for the stop and winds the device server down.

#include "server.h"

#include <cinttypes>
#include <cstdio>

#include "adb/adb.h"
#include "server_command.h"
#include "server_connect.h"
#include "util/log.h"

namespace kxmirror {

namespace {

constexpr vl_tick SERVER_EXIT_WAIT = VL_TICK_FROM_SEC(1);

void on_server_process_terminated(void* userdata) {
  auto* server = static_cast<vl_server*>(userdata);
  // Wake any pending connect or accept: the device server will never answer now.
  vl_intr_interrupt(&server->intr);
  if (server->cbs->on_disconnected) {
    server->cbs->on_disconnected(server, server->cbs_userdata);
  }
  LOGD("Server terminated");
}

const vl_process_listener server_process_listener = {on_server_process_terminated};

void kill_adb_if_requested(vl_server* server) {
  if (server->params.kill_adb_on_close) {
    LOGI("Killing adb server...");
    vl_adb_kill_server(nullptr, VL_ADB_SILENT);
  }
}

// Runs a listing request: the device server prints the list and exits.
bool run_listing(vl_server* server) {
  vl_pid pid = vl_server_execute(*server);
  if (pid == VL_PROCESS_NONE) {
    return false;
  }
  // Registered so that a stop (Ctrl+C) ends a listing that hangs.
  bool registered = vl_intr_set_process(&server->intr, pid);
  if (!registered) {
    vl_process_terminate(pid);
  }
  vl_process_wait(pid, false);
  if (registered) {
    vl_intr_set_process(&server->intr, VL_PROCESS_NONE);
  }
  vl_process_close(pid);
  return true;
}

int run_server(void* data) {
  auto* server = static_cast<vl_server*>(data);
  const vl_server_params& p = server->params;
  vl_pid pid = VL_PROCESS_NONE;
  vl_process_observer observer;
  bool observer_started = false;

  auto fail = [&]() {
    if (server->tunnel.enabled) {
      vl_adb_tunnel_close(&server->tunnel, &server->intr, server->serial.c_str(), server->device_socket_name.c_str());
    }
    if (pid != VL_PROCESS_NONE) {
      vl_process_terminate(pid);
      vl_process_wait(pid, false);
    }
    if (observer_started) {
      vl_process_observer_join(&observer);
      vl_process_observer_destroy(&observer);
    }
    if (pid != VL_PROCESS_NONE) {
      vl_process_close(pid);
    }
    kill_adb_if_requested(server);
    server->cbs->on_connection_failed(server, server->cbs_userdata);
    return 0;
  };

  if (!vl_adb_start_server(&server->intr, 0)) {
    LOGE("Could not start adb server");
    return fail();
  }
  if (!vl_server_choose_device(server)) {
    return fail();
  }
  LOGD("Device serial: %s", server->serial.c_str());

  if (!vl_server_push(server)) {
    return fail();
  }

  if (p.list) {
    if (!run_listing(server)) {
      return fail();
    }
    server->cbs->on_connected(server, server->cbs_userdata);
    return 0;
  }

  if (!vl_adb_tunnel_open(&server->tunnel, &server->intr, server->serial.c_str(), server->device_socket_name.c_str(),
                          p.port_range, p.force_adb_forward)) {
    return fail();
  }

  pid = vl_server_execute(*server);
  if (pid == VL_PROCESS_NONE) {
    return fail();
  }

  observer_started = vl_process_observer_init(&observer, pid, &server_process_listener, server);
  if (!observer_started) {
    return fail();
  }

  if (!vl_server_connect_sockets(server)) {
    return fail();
  }

  server->cbs->on_connected(server, server->cbs_userdata);

  {
    vl_lock_guard lock(&server->mutex);
    while (!server->stopped) {
      vl_cond_wait(&server->cond, &server->mutex);
    }
  }

  // Wake the threads reading or writing the sockets.
  if (server->video_socket) {
    net_interrupt(server->video_socket);
  }
  if (server->audio_socket) {
    net_interrupt(server->audio_socket);
  }
  if (server->control_socket) {
    net_interrupt(server->control_socket);
  }

  // The device server ends when its sockets close; give it a moment.
  if (!vl_process_observer_timedwait(&observer, vl_tick_now() + SERVER_EXIT_WAIT)) {
    LOGW("Killing the server...");
    vl_process_terminate(pid);
  }
  vl_process_observer_join(&observer);
  vl_process_observer_destroy(&observer);
  vl_process_close(pid);

  kill_adb_if_requested(server);
  return 0;
}

}  // namespace

bool vl_server_init(vl_server* server, const vl_server_params& params, const vl_server_callbacks* cbs,
                    void* cbs_userdata) {
  server->params = params;
  if (!vl_adb_init()) {
    return false;
  }
  if (!vl_intr_init(&server->intr)) {
    vl_adb_destroy();
    return false;
  }
  if (!vl_mutex_init(&server->mutex)) {
    vl_intr_destroy(&server->intr);
    vl_adb_destroy();
    return false;
  }
  if (!vl_cond_init(&server->cond)) {
    vl_mutex_destroy(&server->mutex);
    vl_intr_destroy(&server->intr);
    vl_adb_destroy();
    return false;
  }
  server->serial.clear();
  char name[32];
  std::snprintf(name, sizeof(name), "kxmirror_%08" PRIx32, params.scid);
  server->device_socket_name = name;
  server->stopped = false;
  vl_adb_tunnel_init(&server->tunnel);
  server->video_socket = nullptr;
  server->audio_socket = nullptr;
  server->control_socket = nullptr;
  server->info = {};
  server->cbs = cbs;
  server->cbs_userdata = cbs_userdata;
  return true;
}

bool vl_server_start(vl_server* server) {
  if (!vl_thread_create(&server->thread, run_server, "kxmirror-server", server)) {
    LOGE("Could not create server thread");
    return false;
  }
  return true;
}

void vl_server_stop(vl_server* server) {
  vl_lock_guard lock(&server->mutex);
  server->stopped = true;
  vl_cond_broadcast(&server->cond);
  vl_intr_interrupt(&server->intr);
}

void vl_server_join(vl_server* server) { vl_thread_join(&server->thread); }

void vl_server_destroy(vl_server* server) {
  if (server->video_socket) {
    net_close(server->video_socket);
    server->video_socket = nullptr;
  }
  if (server->audio_socket) {
    net_close(server->audio_socket);
    server->audio_socket = nullptr;
  }
  if (server->control_socket) {
    net_close(server->control_socket);
    server->control_socket = nullptr;
  }
  server->serial.clear();
  server->device_socket_name.clear();
  vl_cond_destroy(&server->cond);
  vl_mutex_destroy(&server->mutex);
  vl_intr_destroy(&server->intr);
  vl_adb_destroy();
}

}  // namespace kxmirror
