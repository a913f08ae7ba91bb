#pragma once
// The server's steps towards the device, run on the server thread: the device choice (with
// the switch to adb over TCP/IP), the push of the device server file, and the connection of the
// video, audio and control sockets through the tunnel. Each step fails with its reason logged,
// and a stop request breaks every wait and blocking call.

#include "server.h"
#include "util/tick.h"

namespace kxmirror {

// Chooses the device from the parameters (serial, USB or TCP/IP selection, ANDROID_SERIAL, or
// --tcpip) and stores its serial in server->serial.
bool vl_server_choose_device(vl_server* server);

// Pushes the device server file (KXMIRROR_SERVER_PATH, else the one beside the program).
bool vl_server_push(vl_server* server);

// Connects the sockets the parameters ask for through the open tunnel, closes the tunnel and
// reads the device name into server->info. On success the sockets are stored in the server.
bool vl_server_connect_sockets(vl_server* server);

// Waits until the deadline; false when the server was stopped.
bool vl_server_wait_unless_stopped(vl_server* server, vl_tick deadline);

}  // namespace kxmirror
