// A connected pipe over an AF_UNIX stream socket.
#include <linux/sockios.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/common/pipe_line.h"
#include "platform/linux/pipe_internal.h"

namespace mykestrix::platform {

SysError pipe_errno_error(int err) {
  switch (err) {
    case ENOENT:
    case ECONNREFUSED:
      return sys_error(ERROR_FILE_NOT_FOUND);
    case EACCES:
    case EPERM:
      return sys_error(ERROR_ACCESS_DENIED);
    case EAGAIN:
      return sys_error(ERROR_PIPE_BUSY);
    case EPIPE:
      return sys_error(ERROR_NO_DATA);
    case ECONNRESET:
      return sys_error(ERROR_BROKEN_PIPE);
    case ENOTCONN:
    case EBADF:
      return sys_error(ERROR_PIPE_NOT_CONNECTED);
    case ETIMEDOUT:
      return sys_error(ERROR_SEM_TIMEOUT);
    case ENAMETOOLONG:
    case EINVAL:
      return sys_error(ERROR_INVALID_PARAMETER);
    case ENOMEM:
    case ENOBUFS:
      return sys_error(ERROR_NOT_ENOUGH_MEMORY);
    default:
      return SysError{31, std::strerror(err)};  // ERROR_GEN_FAILURE with the system's text
  }
}

SocketPeer socket_peer(int fd) {
  ucred cred{};
  socklen_t size = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return {};
  return SocketPeer{PipePeer{static_cast<std::uint32_t>(cred.pid)}, static_cast<std::uint32_t>(cred.uid)};
}

std::uint32_t pipe_peer_uid(const PipeConnection& connection) {
  const auto* impl = PipeAccess::impl(connection);
  return impl ? impl->peer.uid : 0;
}

HangUpWatch::~HangUpWatch() {
  if (thread.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(stop_fd, &one, sizeof one);
    thread.join();
  }
  if (stop_fd >= 0) ::close(stop_fd);
}

namespace {

void watch_socket(int fd, int stop_fd, const std::function<void()>& on_hang_up) {
  pollfd entries[2] = {{fd, POLLRDHUP, 0}, {stop_fd, POLLIN, 0}};
  for (;;) {
    const int ready = ::poll(entries, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || entries[1].revents != 0) return;
    if (entries[0].revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) {
      on_hang_up();
      return;
    }
  }
}

}  // namespace

PipeConnection::PipeConnection() = default;

PipeConnection::PipeConnection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

PipeConnection::PipeConnection(PipeConnection&& other) noexcept = default;

PipeConnection& PipeConnection::operator=(PipeConnection&& other) noexcept {
  if (this != &other) {
    close();
    impl_ = std::move(other.impl_);
  }
  return *this;
}

PipeConnection::~PipeConnection() { close(); }

PipePeer PipeConnection::peer() const { return impl_ ? impl_->peer.process : PipePeer{}; }

void send_deferred_answer(PipeConnection::Impl& connection) {
  if (!connection.answer_deferred) return;
  connection.answer_deferred = false;
  const char answer = pipe_handshake::accepted;
  [[maybe_unused]] const auto sent = ::send(connection.fd, &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

void PipeConnection::close() {
  if (!impl_) return;
  impl_->watch.reset();  // before the socket goes: the watching thread polls it
  send_deferred_answer(*impl_);  // a close without a reply is an empty reply, not a refusal
  if (impl_->server) {
    close_served(*impl_->server, impl_->served_id, impl_->fd);
  } else {
    ::close(impl_->fd);
  }
  impl_.reset();
}

void PipeConnection::set_read_timeout(std::optional<std::chrono::milliseconds> timeout) {
  if (impl_) impl_->read_timeout = timeout;
}

std::expected<void, SysError> PipeConnection::watch_for_hang_up(std::function<void()> on_hang_up) {
  if (!impl_) return std::unexpected(sys_error(ERROR_PIPE_NOT_CONNECTED));
  if (impl_->watch || !on_hang_up) return std::unexpected(sys_error(ERROR_INVALID_PARAMETER));
  auto watch = std::make_unique<HangUpWatch>();
  watch->stop_fd = ::eventfd(0, EFD_CLOEXEC);
  if (watch->stop_fd < 0) return std::unexpected(pipe_errno_error(errno));
  try {
    watch->thread = std::thread(watch_socket, impl_->fd, watch->stop_fd, std::move(on_hang_up));
  } catch (const std::system_error&) {
    return std::unexpected(sys_error(ERROR_NOT_ENOUGH_MEMORY));
  }
  impl_->watch = std::move(watch);
  return {};
}

namespace {

// Reads the server's answer to an open that did not wait for it, and whatever came with it
// into `buffer`. Answers the count of bytes after the answer (0: only the answer so far).
std::expected<std::size_t, SysError> take_answer(PipeConnection::Impl& c, char* buffer, std::size_t max) {
  pollfd entry{c.fd, POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&entry, 1, static_cast<int>(c.answer_timeout.count()));
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return std::unexpected(pipe_errno_error(errno));
  if (ready == 0) {
    // An instance that found the request already written answers with its reply, however
    // long that takes; that it took the call shows in the request having been read. Nobody
    // else reads it: a client held or refused finds it unread.
    int unread = 0;
    if (!c.wrote || ::ioctl(c.fd, SIOCOUTQ, &unread) != 0 || unread != 0) {
      c.refused = sys_error(ERROR_PIPE_BUSY);  // nobody took the call in time
      return std::unexpected(*c.refused);
    }
    do {
      ready = ::poll(&entry, 1, c.read_timeout ? static_cast<int>(c.read_timeout->count()) : -1);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return std::unexpected(pipe_errno_error(errno));
    if (ready == 0) return std::unexpected(sys_error(ERROR_SEM_TIMEOUT));
  }
  ssize_t got;
  do {
    got = ::recv(c.fd, buffer, max, 0);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) {
    // The server closed without answering: it is going away, its name with it.
    c.refused = sys_error(ERROR_FILE_NOT_FOUND);
    return std::unexpected(*c.refused);
  }
  if (auto refused = pipe_answer_error(buffer[0])) {
    c.refused = *refused;
    return std::unexpected(*refused);
  }
  c.answer_pending = false;
  const auto rest = static_cast<std::size_t>(got) - 1;
  std::memmove(buffer, buffer + 1, rest);
  return rest;
}

// A write failed because the other side is gone: a refusal that came before says why.
SysError write_failure(PipeConnection::Impl& c, SysError error) {
  if (!c.answer_pending) return error;
  char answer = 0;
  if (::recv(c.fd, &answer, 1, MSG_DONTWAIT) != 1) return error;
  c.answer_pending = false;
  if (auto refused = pipe_answer_error(answer)) {
    c.refused = *refused;
    return *refused;
  }
  return error;
}

}  // namespace

std::expected<std::size_t, SysError> PipeConnection::read(char* buffer, std::size_t max) {
  if (!impl_) return std::unexpected(sys_error(ERROR_PIPE_NOT_CONNECTED));
  if (max == 0) return std::unexpected(sys_error(ERROR_INVALID_PARAMETER));
  Impl& c = *impl_;
  if (c.refused) return std::unexpected(*c.refused);
  if (!c.pending.empty()) {
    const std::size_t count = std::min(max, c.pending.size());
    std::memcpy(buffer, c.pending.data(), count);
    c.pending.erase(0, count);
    return count;
  }
  if (c.answer_pending) {
    auto came = take_answer(c, buffer, max);
    if (!came) return came;
    if (*came > 0) return came;
  }
  if (c.read_timeout) {
    pollfd entry{c.fd, POLLIN, 0};
    int ready;
    do {
      ready = ::poll(&entry, 1, static_cast<int>(c.read_timeout->count()));
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return std::unexpected(pipe_errno_error(errno));
    if (ready == 0) return std::unexpected(sys_error(ERROR_SEM_TIMEOUT));
  }
  for (;;) {
    const ssize_t got = ::recv(c.fd, buffer, max, 0);
    if (got > 0) return static_cast<std::size_t>(got);
    if (got == 0 || (got < 0 && errno == ECONNRESET)) {
      c.saw_end = true;
      return std::unexpected(sys_error(ERROR_BROKEN_PIPE));
    }
    if (errno == EINTR) continue;
    return std::unexpected(pipe_errno_error(errno));
  }
}

std::expected<std::string, SysError> PipeConnection::read_line(std::size_t max_bytes) {
  if (!impl_) return std::unexpected(sys_error(ERROR_PIPE_NOT_CONNECTED));
  return read_pipe_line(impl_->pending, max_bytes, [this](char* buffer, std::size_t max) { return read(buffer, max); });
}

std::expected<void, SysError> PipeConnection::write_all(std::string_view bytes) {
  if (!impl_) return std::unexpected(sys_error(ERROR_PIPE_NOT_CONNECTED));
  if (impl_->refused) return std::unexpected(*impl_->refused);
  // The server may keep its socket open a little after closing (see pipe_server.cpp); what it
  // has closed stays closed for writes.
  if (impl_->saw_end) return std::unexpected(sys_error(ERROR_NO_DATA));
  impl_->wrote = impl_->wrote || !bytes.empty();
  if (impl_->answer_deferred && !bytes.empty()) {
    // The answer byte and the first bytes in one call.
    char answer = pipe_handshake::accepted;
    iovec parts[2] = {{&answer, 1}, {const_cast<char*>(bytes.data()), bytes.size()}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    ssize_t sent;
    do {
      sent = ::sendmsg(impl_->fd, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) return std::unexpected(errno == ECONNRESET || errno == EPIPE ? sys_error(ERROR_NO_DATA)
                                                                               : pipe_errno_error(errno));
    impl_->answer_deferred = false;
    bytes.remove_prefix(static_cast<std::size_t>(sent) - 1);
  }
  while (!bytes.empty()) {
    const ssize_t sent = ::send(impl_->fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (errno == ECONNRESET || errno == EPIPE)
        return std::unexpected(write_failure(*impl_, sys_error(ERROR_NO_DATA)));
      return std::unexpected(pipe_errno_error(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return {};
}

std::expected<void, SysError> PipeConnection::flush() {
  if (!impl_) return std::unexpected(sys_error(ERROR_PIPE_NOT_CONNECTED));
  // What was written stays queued for the peer even after this side closes: nothing to wait
  // for. (A peer that has gone shows at the next write, as ERROR_NO_DATA.)
  return {};
}

}  // namespace mykestrix::platform
