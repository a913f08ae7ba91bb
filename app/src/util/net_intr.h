#pragma once
// Socket calls tied to an interruptor: each registers the socket for the duration of the call,
// and none is made once the interruptor has been triggered.

#include "util/intr.h"
#include "util/net.h"

namespace kxmirror {

bool net_connect_intr(vl_intr* intr, vl_socket socket, std::uint32_t addr, std::uint16_t port);
bool net_listen_intr(vl_intr* intr, vl_socket socket, std::uint32_t addr, std::uint16_t port, int backlog);
vl_socket net_accept_intr(vl_intr* intr, vl_socket server_socket);
std::ptrdiff_t net_recv_intr(vl_intr* intr, vl_socket socket, void* buf, std::size_t len);
std::ptrdiff_t net_recv_all_intr(vl_intr* intr, vl_socket socket, void* buf, std::size_t len);

}  // namespace kxmirror
