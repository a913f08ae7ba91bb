// The pipe runtime folder and the client's open.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "platform/linux/pipe_internal.h"

namespace mykestrix::platform {
namespace {

struct FdGuard {
  int fd;
  ~FdGuard() {
    if (fd >= 0) ::close(fd);
  }
  int release() { return std::exchange(fd, -1); }
};

}  // namespace

std::optional<SysError> pipe_answer_error(char answer) {
  switch (answer) {
    case pipe_handshake::accepted:
      return std::nullopt;
    case pipe_handshake::busy:
      return sys_error(ERROR_PIPE_BUSY);
    case pipe_handshake::denied:
      return sys_error(ERROR_ACCESS_DENIED);
    default:
      return sys_error(ERROR_FILE_NOT_FOUND);
  }
}

std::filesystem::path pipe_runtime_dir() {
  if (const char* dir = std::getenv("MYKESTRIX_PIPE_DIR"); dir && *dir) return dir;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
    return std::filesystem::path(runtime) / "mykestrix-pipes";
  return "/tmp/mykestrix-pipes-" + std::to_string(::geteuid());
}

std::filesystem::path pipe_socket_path(std::string_view name) {
  return pipe_runtime_dir() / std::string(bare_pipe_name(name));
}

bool pipe_exists(std::string_view name) {
  const auto bare = bare_pipe_name(name);
  if (bare.empty() || bare.find('/') != std::string_view::npos) return false;
  struct stat info {};
  return ::lstat(pipe_socket_path(bare).c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

std::expected<std::filesystem::path, SysError> ensure_pipe_runtime_dir() {
  const auto dir = pipe_runtime_dir();
  std::error_code ec;
  if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ec);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(pipe_errno_error(errno));
  struct stat info {};
  if (::lstat(dir.c_str(), &info) != 0) return std::unexpected(pipe_errno_error(errno));
  // A folder that someone else made (or a link planted in its place) could let that user
  // reach or replace the sockets: refuse it rather than serve from it.
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
    return std::unexpected(
        SysError{ERROR_ACCESS_DENIED, "pipe folder " + dir.string() + " is not a private folder of this user"});
  if ((info.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0)
    return std::unexpected(pipe_errno_error(errno));
  return dir;
}

bool unix_address(const std::filesystem::path& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.empty() || text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.data(), text.size());
  return true;
}

std::expected<PipeConnection, SysError> pipe_open(std::string_view name, const PipeClientOptions& options) {
  const auto bare = bare_pipe_name(name);
  if (bare.empty() || bare.find('/') != std::string_view::npos || bare == "." || bare == "..")
    return std::unexpected(sys_error(ERROR_INVALID_PARAMETER));
  sockaddr_un address{};
  if (!unix_address(pipe_socket_path(bare), address)) return std::unexpected(sys_error(ERROR_INVALID_PARAMETER));
  // Whoever can create files in the folder can pose as any server: talk only through a
  // folder that belongs to this user (or root) and that nobody else may write to. A folder
  // that does not exist simply means no server has started.
  const auto dir = pipe_runtime_dir();
  struct stat folder {};
  if (::lstat(dir.c_str(), &folder) != 0) return std::unexpected(sys_error(ERROR_FILE_NOT_FOUND));
  if (!S_ISDIR(folder.st_mode) || (folder.st_uid != ::geteuid() && folder.st_uid != 0) ||
      (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return std::unexpected(
        SysError{ERROR_ACCESS_DENIED, "pipe folder " + dir.string() + " is not a private folder of this user"});

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::unexpected(pipe_errno_error(errno));
  FdGuard guard{fd};
  // Non-blocking connect: a full backlog answers EAGAIN at once, which is "busy".
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return std::unexpected(pipe_errno_error(errno));

  if (options.await_answer) {
    pollfd entry{fd, POLLIN, 0};
    int ready;
    do {
      ready = ::poll(&entry, 1, static_cast<int>(options.open_timeout.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return std::unexpected(pipe_errno_error(errno));
    if (ready == 0) return std::unexpected(sys_error(ERROR_PIPE_BUSY));  // nobody took the call in time

    char answer = 0;
    ssize_t got;
    do {
      got = ::recv(fd, &answer, 1, 0);
    } while (got < 0 && errno == EINTR);
    // The server closed without answering: it is going away, its name with it.
    if (got <= 0) return std::unexpected(sys_error(ERROR_FILE_NOT_FOUND));
    if (auto refused = pipe_answer_error(answer)) return std::unexpected(*refused);
  }
  // The socket was made with no other status flag than O_NONBLOCK.
  if (::fcntl(fd, F_SETFL, O_RDWR) != 0) return std::unexpected(pipe_errno_error(errno));
  const SocketPeer peer = socket_peer(fd);
  PipeConnection opened = PipeAccess::make(guard.release(), peer);
  auto& impl = PipeAccess::mutable_impl(opened);
  impl.read_timeout = options.read_timeout;
  impl.answer_pending = !options.await_answer;
  impl.answer_timeout = options.open_timeout;
  return opened;
}

}  // namespace mykestrix::platform
