// TCP sockets on Windows (Winsock). Closing a socket wakes a thread blocked on it here, so an
// interruption closes it (once, whoever comes first) and the record lives on until net_close.

#include "util/net.h"

#include <atomic>
#include <mutex>
#include <new>

#include "sys/win/win32.h"
#include "util/log.h"

namespace kxmirror {

struct vl_socket_rec {
  SOCKET socket = INVALID_SOCKET;
  std::atomic<bool> closed{false};
};

namespace {

void log_net_error(const char* prefix) { vl_log_system_error(prefix, WSAGetLastError()); }

// Winsock starts once per process; sockets made before the session (tests, the tunnel) need it
// as much as the session does.
bool start_winsock() {
  static std::once_flag once;
  static int error = 0;
  std::call_once(once, [] {
    WSADATA data;
    error = WSAStartup(MAKEWORD(1, 1), &data);
    if (error) {
      LOGE("WSAStartup failed with error %d", error);
    }
  });
  return error == 0;
}

vl_socket wrap(SOCKET s) {
  if (!SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0)) {
    LOGE("SetHandleInformation socket failed");
    closesocket(s);
    return nullptr;
  }
  auto* rec = new (std::nothrow) vl_socket_rec;
  if (!rec) {
    LOG_OOM();
    closesocket(s);
    return nullptr;
  }
  rec->socket = s;
  return rec;
}

sockaddr_in make_addr(std::uint32_t addr, std::uint16_t port) {
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_addr.s_addr = htonl(addr);
  sin.sin_port = htons(port);
  return sin;
}

int clamp_len(std::size_t len) { return len > INT_MAX ? INT_MAX : static_cast<int>(len); }

}  // namespace

// Writes to a closed peer fail with an error code on Windows; no signal to ignore.
void net_ignore_broken_pipe() {}

bool net_init() { return start_winsock(); }

// Winsock stays up until the process ends: it is started once, and a socket of another thread
// may still be closing when the session returns.
void net_cleanup() {}

vl_socket net_socket() {
  if (!start_winsock()) {
    return nullptr;
  }
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    log_net_error("socket");
    return nullptr;
  }
  return wrap(s);
}

bool net_socketpair(vl_socket sockets[2]) {
  // Winsock has no socket pairs: a loopback listener on a free port accepts one connection,
  // and only the one whose address is our connecting socket's.
  vl_socket server = net_socket();
  if (!server) {
    return false;
  }
  bool ok = false;
  vl_socket client = nullptr;
  vl_socket accepted = nullptr;
  sockaddr_in bound{};
  int bound_len = sizeof(bound);
  sockaddr_in local{};
  int local_len = sizeof(local);
  sockaddr_in peer{};
  int peer_len = sizeof(peer);
  if (net_listen(server, IPV4_LOCALHOST, 0, 1) &&
      getsockname(server->socket, reinterpret_cast<sockaddr*>(&bound), &bound_len) == 0 && (client = net_socket()) &&
      net_connect(client, IPV4_LOCALHOST, ntohs(bound.sin_port)) && (accepted = net_accept(server)) &&
      getsockname(client->socket, reinterpret_cast<sockaddr*>(&local), &local_len) == 0 &&
      getpeername(accepted->socket, reinterpret_cast<sockaddr*>(&peer), &peer_len) == 0) {
    ok = local.sin_port == peer.sin_port && local.sin_addr.s_addr == peer.sin_addr.s_addr;
    if (!ok) {
      LOGE("socketpair: unexpected peer on the loopback listener");
    }
  } else {
    log_net_error("socketpair");
  }
  net_close(server);
  if (!ok) {
    if (client) {
      net_close(client);
    }
    if (accepted) {
      net_close(accepted);
    }
    return false;
  }
  sockets[0] = client;
  sockets[1] = accepted;
  return true;
}

bool net_connect(vl_socket socket, std::uint32_t addr, std::uint16_t port) {
  sockaddr_in sin = make_addr(addr, port);
  if (connect(socket->socket, reinterpret_cast<sockaddr*>(&sin), sizeof(sin)) == SOCKET_ERROR) {
    log_net_error("connect");
    return false;
  }
  return true;
}

bool net_listen(vl_socket socket, std::uint32_t addr, std::uint16_t port, int backlog) {
  // On Windows SO_REUSEADDR would let another program bind the same port and take the device's
  // connections; the exclusive use keeps the tunnel's port ours (a port in TIME_WAIT can still
  // be bound here).
  int exclusive = 1;
  if (setsockopt(socket->socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                 sizeof(exclusive)) == SOCKET_ERROR) {
    log_net_error("setsockopt(SO_EXCLUSIVEADDRUSE)");
  }
  sockaddr_in sin = make_addr(addr, port);
  if (bind(socket->socket, reinterpret_cast<sockaddr*>(&sin), sizeof(sin)) == SOCKET_ERROR) {
    log_net_error("bind");
    return false;
  }
  if (listen(socket->socket, backlog) == SOCKET_ERROR) {
    log_net_error("listen");
    return false;
  }
  return true;
}

vl_socket net_accept(vl_socket server_socket) {
  SOCKET s = accept(server_socket->socket, nullptr, nullptr);
  if (s == INVALID_SOCKET) {
    return nullptr;
  }
  return wrap(s);
}

std::ptrdiff_t net_recv(vl_socket socket, void* buf, std::size_t len) {
  int r = recv(socket->socket, static_cast<char*>(buf), clamp_len(len), 0);
  return r == SOCKET_ERROR ? -1 : r;
}

std::ptrdiff_t net_recv_all(vl_socket socket, void* buf, std::size_t len) {
  auto* data = static_cast<char*>(buf);
  std::size_t done = 0;
  while (done < len) {
    int r = recv(socket->socket, data + done, clamp_len(len - done), MSG_WAITALL);
    if (r <= 0) {
      return done ? static_cast<std::ptrdiff_t>(done) : (r == SOCKET_ERROR ? -1 : r);
    }
    done += static_cast<std::size_t>(r);
  }
  return static_cast<std::ptrdiff_t>(done);
}

std::ptrdiff_t net_send(vl_socket socket, const void* buf, std::size_t len) {
  int w = send(socket->socket, static_cast<const char*>(buf), clamp_len(len), 0);
  return w == SOCKET_ERROR ? -1 : w;
}

std::ptrdiff_t net_send_all(vl_socket socket, const void* buf, std::size_t len) {
  const auto* data = static_cast<const char*>(buf);
  std::size_t done = 0;
  while (done < len) {
    std::ptrdiff_t w = net_send(socket, data + done, len - done);
    if (w == -1) {
      return done ? static_cast<std::ptrdiff_t>(done) : -1;
    }
    done += static_cast<std::size_t>(w);
  }
  return static_cast<std::ptrdiff_t>(done);
}

bool net_interrupt(vl_socket socket) {
  if (socket->closed.exchange(true)) {
    return true;  // someone else already closed it
  }
  return closesocket(socket->socket) == 0;
}

bool net_close(vl_socket socket) {
  bool ok = true;
  if (!socket->closed.exchange(true)) {
    ok = closesocket(socket->socket) == 0;
  }
  delete socket;
  return ok;
}

bool net_set_tcp_nodelay(vl_socket socket, bool tcp_nodelay) {
  BOOL value = tcp_nodelay ? TRUE : FALSE;
  if (setsockopt(socket->socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&value), sizeof(value)) ==
      SOCKET_ERROR) {
    log_net_error("setsockopt(TCP_NODELAY)");
    return false;
  }
  return true;
}

std::optional<std::uint32_t> net_parse_ipv4(const char* s) {
  in_addr addr;
  if (inet_pton(AF_INET, s, &addr) != 1) {
    LOGE("Invalid IPv4 address: %s", s);
    return std::nullopt;
  }
  return ntohl(addr.s_addr);
}

}  // namespace kxmirror
