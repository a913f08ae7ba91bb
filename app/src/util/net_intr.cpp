#include "util/net_intr.h"

namespace kxmirror {

namespace {

// Runs call with the socket registered; a triggered interruptor makes it fail without calling.
template <typename F, typename R>
R with_socket(vl_intr* intr, vl_socket socket, R failed, F&& call) {
  if (!vl_intr_set_socket(intr, socket)) {
    return failed;
  }
  R ret = call();
  vl_intr_set_socket(intr, nullptr);
  return ret;
}

}  // namespace

bool net_connect_intr(vl_intr* intr, vl_socket socket, std::uint32_t addr, std::uint16_t port) {
  return with_socket(intr, socket, false, [&] { return net_connect(socket, addr, port); });
}

bool net_listen_intr(vl_intr* intr, vl_socket socket, std::uint32_t addr, std::uint16_t port, int backlog) {
  return with_socket(intr, socket, false, [&] { return net_listen(socket, addr, port, backlog); });
}

vl_socket net_accept_intr(vl_intr* intr, vl_socket server_socket) {
  return with_socket(intr, server_socket, vl_socket{nullptr}, [&] { return net_accept(server_socket); });
}

std::ptrdiff_t net_recv_intr(vl_intr* intr, vl_socket socket, void* buf, std::size_t len) {
  return with_socket(intr, socket, std::ptrdiff_t{-1}, [&] { return net_recv(socket, buf, len); });
}

std::ptrdiff_t net_recv_all_intr(vl_intr* intr, vl_socket socket, void* buf, std::size_t len) {
  return with_socket(intr, socket, std::ptrdiff_t{-1}, [&] { return net_recv_all(socket, buf, len); });
}

}  // namespace kxmirror
