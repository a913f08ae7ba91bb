#pragma once
// TCP sockets for the connections to the device server and the tunnel's listening socket.
// The one design point is interruption: another thread may wake a thread blocked on a socket,
// exactly once, while the record stays valid until its owner closes it.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kxmirror {

// The record is the platform's (sys/<os>/net.cpp): a descriptor and its "shut" flag.
struct vl_socket_rec;

// A socket is a pointer to its record; nullptr is "none".
using vl_socket = vl_socket_rec*;

inline constexpr std::uint32_t IPV4_LOCALHOST = 0x7F000001;

// Prepares the socket layer (the process then never dies of a write to a closed peer).
bool net_init();

// Makes a write to a pipe or socket whose reader went away fail instead of ending the
// process. The program calls it first thing, before any output.
void net_ignore_broken_pipe();
void net_cleanup();

// A new IPv4 TCP socket that child processes never inherit, or nullptr.
vl_socket net_socket();

// Two connected stream sockets of this process, for feeding a stream reader in tests and
// benchmarks without the network. False (logged) on failure.
bool net_socketpair(vl_socket sockets[2]);

// addr is an IPv4 address in host byte order.
bool net_connect(vl_socket socket, std::uint32_t addr, std::uint16_t port);
bool net_listen(vl_socket socket, std::uint32_t addr, std::uint16_t port, int backlog);
// A new socket for the accepted connection, or nullptr (nothing is logged: an interrupted
// accept ends this way).
vl_socket net_accept(vl_socket server_socket);

// One receive: the count, 0 at the end of the stream, negative on error.
std::ptrdiff_t net_recv(vl_socket socket, void* buf, std::size_t len);
// Waits until len bytes arrived; fewer only at the end of the stream or on error.
std::ptrdiff_t net_recv_all(vl_socket socket, void* buf, std::size_t len);
std::ptrdiff_t net_send(vl_socket socket, const void* buf, std::size_t len);
// Returns len, or the count already sent when a send fails, or -1 when nothing was sent.
std::ptrdiff_t net_send_all(vl_socket socket, const void* buf, std::size_t len);

// Wakes every call blocked on the socket (once); the record stays valid.
// True when the socket is now shut.
bool net_interrupt(vl_socket socket);
// Shuts the socket if needed, releases it and frees the record.
bool net_close(vl_socket socket);

bool net_set_tcp_nodelay(vl_socket socket, bool tcp_nodelay);

// Dotted-decimal text to an address in host byte order; logs "Invalid IPv4 address: %s".
std::optional<std::uint32_t> net_parse_ipv4(const char* s);

}  // namespace kxmirror
