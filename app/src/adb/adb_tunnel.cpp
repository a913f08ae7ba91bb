#include "adb/adb_tunnel.h"

#include "adb/adb.h"
#include "util/log.h"
#include "util/net_intr.h"

namespace kxmirror {

namespace {

// Tries reverse tunnels port by port; false when none could be set up.
bool enable_tunnel_reverse_any_port(vl_adb_tunnel* tunnel, vl_intr* intr, const char* serial,
                                    const char* device_socket_name, vl_port_range port_range) {
  std::uint16_t port = port_range.first;
  for (;;) {
    if (!vl_adb_reverse(intr, serial, device_socket_name, port, VL_ADB_NO_STDOUT)) {
      // The command would fail on any port.
      return false;
    }

    // The device server connects to us: listen before it starts.
    vl_socket server_socket = net_socket();
    if (server_socket) {
      if (net_listen_intr(intr, server_socket, IPV4_LOCALHOST, port, 1)) {
        tunnel->server_socket = server_socket;
        tunnel->local_port = port;
        tunnel->enabled = true;
        return true;
      }
      net_close(server_socket);
    }

    if (vl_intr_is_interrupted(intr)) {
      return false;
    }

    if (!vl_adb_reverse_remove(intr, serial, device_socket_name, VL_ADB_NO_STDOUT)) {
      LOGW("Could not remove reverse tunnel on port %u", static_cast<unsigned>(port));
    }

    if (port < port_range.last) {
      LOGW("Could not listen on port %u, retrying on %u", static_cast<unsigned>(port), static_cast<unsigned>(port + 1));
      ++port;
      continue;
    }

    if (port_range.first == port_range.last) {
      LOGE("Could not listen on port %u", static_cast<unsigned>(port_range.first));
    } else {
      LOGE("Could not listen on any port in range %u:%u", static_cast<unsigned>(port_range.first),
           static_cast<unsigned>(port_range.last));
    }
    return false;
  }
}

bool enable_tunnel_forward_any_port(vl_adb_tunnel* tunnel, vl_intr* intr, const char* serial,
                                    const char* device_socket_name, vl_port_range port_range) {
  tunnel->forward = true;
  std::uint16_t port = port_range.first;
  for (;;) {
    if (vl_adb_forward(intr, serial, port, device_socket_name, VL_ADB_NO_STDOUT)) {
      tunnel->local_port = port;
      tunnel->enabled = true;
      return true;
    }

    if (vl_intr_is_interrupted(intr)) {
      return false;
    }

    if (port < port_range.last) {
      LOGW("Could not forward port %u, retrying on %u", static_cast<unsigned>(port), static_cast<unsigned>(port + 1));
      ++port;
      continue;
    }

    if (port_range.first == port_range.last) {
      LOGE("Could not forward port %u", static_cast<unsigned>(port_range.first));
    } else {
      LOGE("Could not forward any port in range %u:%u", static_cast<unsigned>(port_range.first),
           static_cast<unsigned>(port_range.last));
    }
    return false;
  }
}

}  // namespace

void vl_adb_tunnel_init(vl_adb_tunnel* tunnel) {
  tunnel->enabled = false;
  tunnel->forward = false;
  tunnel->server_socket = nullptr;
  tunnel->local_port = 0;
}

bool vl_adb_tunnel_open(vl_adb_tunnel* tunnel, vl_intr* intr, const char* serial, const char* device_socket_name,
                        vl_port_range port_range, bool force_adb_forward) {
  if (!force_adb_forward) {
    if (enable_tunnel_reverse_any_port(tunnel, intr, serial, device_socket_name, port_range)) {
      return true;
    }
    if (vl_intr_is_interrupted(intr)) {
      return false;
    }
    LOGW("'adb reverse' failed, fallback to 'adb forward'");
  }
  return enable_tunnel_forward_any_port(tunnel, intr, serial, device_socket_name, port_range);
}

bool vl_adb_tunnel_close(vl_adb_tunnel* tunnel, vl_intr* intr, const char* serial, const char* device_socket_name) {
  bool ret;
  if (tunnel->forward) {
    ret = vl_adb_forward_remove(intr, serial, tunnel->local_port, VL_ADB_NO_STDOUT);
  } else {
    ret = vl_adb_reverse_remove(intr, serial, device_socket_name, VL_ADB_NO_STDOUT);
    if (!net_close(tunnel->server_socket)) {
      LOGW("Could not close server socket");
    }
    tunnel->server_socket = nullptr;
  }
  tunnel->enabled = false;
  return ret;
}

}  // namespace kxmirror
