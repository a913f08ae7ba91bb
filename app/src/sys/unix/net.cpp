// TCP sockets on this machine. Closing a descriptor does not wake a thread blocked on it, so an
// interruption shuts the socket down (waking recv, accept and connect) and the descriptor is
// released only by net_close, once no thread can be using it.

#include "util/net.h"

#include <atomic>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "util/log.h"

namespace kxmirror {

struct vl_socket_rec {
  int fd = -1;
  std::atomic<bool> closed{false};
};

namespace {

void log_net_error(const char* prefix) { vl_log_system_error(prefix, errno); }

vl_socket wrap(int fd) {
  auto* rec = new (std::nothrow) vl_socket_rec;
  if (!rec) {
    LOG_OOM();
    close(fd);
    return nullptr;
  }
  rec->fd = fd;
  return rec;
}

sockaddr_in make_addr(std::uint32_t addr, std::uint16_t port) {
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_addr.s_addr = htonl(addr);
  sin.sin_port = htons(port);
  return sin;
}

}  // namespace

void net_ignore_broken_pipe() { std::signal(SIGPIPE, SIG_IGN); }

bool net_init() {
  net_ignore_broken_pipe();
  return true;
}

void net_cleanup() {}

vl_socket net_socket() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd == -1) {
    log_net_error("socket");
    return nullptr;
  }
  return wrap(fd);
}

bool net_socketpair(vl_socket sockets[2]) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == -1) {
    log_net_error("socketpair");
    return false;
  }
  sockets[0] = wrap(fds[0]);
  if (!sockets[0]) {
    close(fds[1]);
    return false;
  }
  sockets[1] = wrap(fds[1]);
  if (!sockets[1]) {
    net_close(sockets[0]);
    return false;
  }
  return true;
}

bool net_connect(vl_socket socket, std::uint32_t addr, std::uint16_t port) {
  sockaddr_in sin = make_addr(addr, port);
  int r;
  do {
    r = connect(socket->fd, reinterpret_cast<sockaddr*>(&sin), sizeof(sin));
  } while (r == -1 && errno == EINTR);
  if (r == -1) {
    log_net_error("connect");
    return false;
  }
  return true;
}

bool net_listen(vl_socket socket, std::uint32_t addr, std::uint16_t port, int backlog) {
  int reuse = 1;
  if (setsockopt(socket->fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse)) == -1) {
    log_net_error("setsockopt(SO_REUSEADDR)");
  }
  sockaddr_in sin = make_addr(addr, port);
  if (bind(socket->fd, reinterpret_cast<sockaddr*>(&sin), sizeof(sin)) == -1) {
    log_net_error("bind");
    return false;
  }
  if (listen(socket->fd, backlog) == -1) {
    log_net_error("listen");
    return false;
  }
  return true;
}

vl_socket net_accept(vl_socket server_socket) {
  int fd;
  do {
    fd = accept4(server_socket->fd, nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd == -1 && errno == EINTR);
  if (fd == -1) {
    return nullptr;
  }
  return wrap(fd);
}

std::ptrdiff_t net_recv(vl_socket socket, void* buf, std::size_t len) {
  ssize_t r;
  do {
    r = recv(socket->fd, buf, len, 0);
  } while (r == -1 && errno == EINTR);
  return r;
}

std::ptrdiff_t net_recv_all(vl_socket socket, void* buf, std::size_t len) {
  // MSG_WAITALL can still return early when a signal arrives: continue where it stopped.
  auto* data = static_cast<char*>(buf);
  std::size_t done = 0;
  while (done < len) {
    ssize_t r = recv(socket->fd, data + done, len - done, MSG_WAITALL);
    if (r == -1 && errno == EINTR) {
      continue;
    }
    if (r <= 0) {
      return done ? static_cast<ssize_t>(done) : r;
    }
    done += static_cast<std::size_t>(r);
  }
  return static_cast<ssize_t>(done);
}

std::ptrdiff_t net_send(vl_socket socket, const void* buf, std::size_t len) {
  ssize_t r;
  do {
    r = send(socket->fd, buf, len, MSG_NOSIGNAL);
  } while (r == -1 && errno == EINTR);
  return r;
}

std::ptrdiff_t net_send_all(vl_socket socket, const void* buf, std::size_t len) {
  const auto* data = static_cast<const char*>(buf);
  std::size_t done = 0;
  while (done < len) {
    ssize_t w = net_send(socket, data + done, len - done);
    if (w == -1) {
      return done ? static_cast<ssize_t>(done) : -1;
    }
    done += static_cast<std::size_t>(w);
  }
  return static_cast<ssize_t>(done);
}

bool net_interrupt(vl_socket socket) {
  if (socket->closed.exchange(true)) {
    return true;  // someone else already shut it
  }
  // ENOTCONN: nothing was connected yet, the socket is unusable all the same.
  return shutdown(socket->fd, SHUT_RDWR) == 0 || errno == ENOTCONN;
}

bool net_close(vl_socket socket) {
  if (!socket->closed.exchange(true)) {
    shutdown(socket->fd, SHUT_RDWR);
  }
  bool ok = close(socket->fd) == 0;
  delete socket;
  return ok;
}

bool net_set_tcp_nodelay(vl_socket socket, bool tcp_nodelay) {
  int value = tcp_nodelay ? 1 : 0;
  if (setsockopt(socket->fd, IPPROTO_TCP, TCP_NODELAY, &value, sizeof(value)) == -1) {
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
