#pragma once
// The adb tunnel between a local TCP port and the device socket. A reverse tunnel (the device
// server connects to us) is preferred; a forward tunnel (we connect to a port adb forwards) is
// the fallback, or forced.

#include <cstdint>

#include "options.h"
#include "util/intr.h"
#include "util/net.h"

namespace kxmirror {

struct vl_adb_tunnel {
  bool enabled = false;
  bool forward = false;
  vl_socket server_socket = nullptr;  // reverse only: the listening socket
  std::uint16_t local_port = 0;
};

void vl_adb_tunnel_init(vl_adb_tunnel* tunnel);
bool vl_adb_tunnel_open(vl_adb_tunnel* tunnel, vl_intr* intr, const char* serial, const char* device_socket_name,
                        vl_port_range port_range, bool force_adb_forward);
// Removes the tunnel and closes a reverse tunnel's listening socket; whether the adb removal
// succeeded.
bool vl_adb_tunnel_close(vl_adb_tunnel* tunnel, vl_intr* intr, const char* serial, const char* device_socket_name);

}  // namespace kxmirror
