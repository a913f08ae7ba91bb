// A connected pipe over an AF_UNIX stream socket.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

PipePeer socket_peer(int fd) {
  ucred cred{};
  socklen_t size = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return {};
  return PipePeer{static_cast<std::uint32_t>(cred.pid), static_cast<std::uint32_t>(cred.uid)};
}

PipeConnection::PipeConnection(int fd, PipePeer peer) : fd_(fd), peer_(peer) {}

PipeConnection::PipeConnection(PipeConnection&& other) noexcept
    : fd_(other.fd_),
      peer_(other.peer_),
      server_(std::move(other.server_)),
      served_id_(other.served_id_),
      read_timeout_(other.read_timeout_),
      pending_(std::move(other.pending_)),
      saw_end_(other.saw_end_) {
  other.fd_ = -1;
}

PipeConnection& PipeConnection::operator=(PipeConnection&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    peer_ = other.peer_;
    server_ = std::move(other.server_);
    served_id_ = other.served_id_;
    read_timeout_ = other.read_timeout_;
    pending_ = std::move(other.pending_);
    saw_end_ = other.saw_end_;
    other.fd_ = -1;
  }
  return *this;
}

PipeConnection::~PipeConnection() { close(); }

void PipeConnection::close() {
  if (server_) {
    if (fd_ >= 0) close_served(*server_, served_id_, fd_);
    fd_ = -1;
    server_.reset();
  }
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  pending_.clear();
}

void PipeConnection::set_read_timeout(std::optional<std::chrono::milliseconds> timeout) { read_timeout_ = timeout; }

std::expected<std::size_t, SysError> PipeConnection::read(char* buffer, std::size_t max) {
  if (fd_ < 0) return std::unexpected(sys_error(ERROR_PIPE_NOT_CONNECTED));
  if (max == 0) return std::unexpected(sys_error(ERROR_INVALID_PARAMETER));
  if (!pending_.empty()) {
    const std::size_t count = std::min(max, pending_.size());
    std::memcpy(buffer, pending_.data(), count);
    pending_.erase(0, count);
    return count;
  }
  if (read_timeout_) {
    pollfd entry{fd_, POLLIN, 0};
    int ready;
    do {
      ready = ::poll(&entry, 1, static_cast<int>(read_timeout_->count()));
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return std::unexpected(pipe_errno_error(errno));
    if (ready == 0) return std::unexpected(sys_error(ERROR_SEM_TIMEOUT));
  }
  for (;;) {
    const ssize_t got = ::recv(fd_, buffer, max, 0);
    if (got > 0) return static_cast<std::size_t>(got);
    if (got == 0 || (got < 0 && errno == ECONNRESET)) {
      saw_end_ = true;
      return std::unexpected(sys_error(ERROR_BROKEN_PIPE));
    }
    if (errno == EINTR) continue;
    return std::unexpected(pipe_errno_error(errno));
  }
}

std::expected<std::string, SysError> PipeConnection::read_line(std::size_t max_bytes) {
  std::string line = std::move(pending_);
  pending_.clear();
  std::size_t searched = 0;
  for (;;) {
    const auto end = line.find('\n', searched);
    if (end != std::string::npos && end < max_bytes) {
      pending_ = line.substr(end + 1);
      line.resize(end + 1);
      return line;
    }
    if (line.size() >= max_bytes) {
      pending_ = std::move(line);
      return std::unexpected(sys_error(ERROR_MORE_DATA));
    }
    searched = line.size();
    char chunk[8192];
    auto got = read(chunk, std::min(sizeof chunk, max_bytes - line.size()));
    if (!got) {
      if (got.error().code == ERROR_BROKEN_PIPE) return line;  // end of stream ends the line
      pending_ = std::move(line);
      return std::unexpected(got.error());
    }
    line.append(chunk, *got);
  }
}

std::expected<void, SysError> PipeConnection::write_all(std::string_view bytes) {
  if (fd_ < 0) return std::unexpected(sys_error(ERROR_PIPE_NOT_CONNECTED));
  // The server may keep its socket open a little after closing (see pipe_server.cpp); what it
  // has closed stays closed for writes.
  if (saw_end_) return std::unexpected(sys_error(ERROR_NO_DATA));
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (errno == ECONNRESET) return std::unexpected(sys_error(ERROR_NO_DATA));
      return std::unexpected(pipe_errno_error(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return {};
}

std::expected<void, SysError> PipeConnection::flush() {
  if (fd_ < 0) return std::unexpected(sys_error(ERROR_PIPE_NOT_CONNECTED));
  // What was written stays queued for the peer even after this side closes: nothing to wait
  // for. (A peer that has gone shows at the next write, as ERROR_NO_DATA.)
  return {};
}

}  // namespace mykestrix::platform
