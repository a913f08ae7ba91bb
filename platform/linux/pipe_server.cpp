// The pipe server: one listening socket per name, shared by the instances of this process.
// An acceptor thread takes every new connection and answers it with one handshake byte:
// promised to a free instance (one that exists and holds no client), or refused as busy
// (every instance holds a client), absent (no instance at all) or denied (failed credential
// check). That is how a
// client sees ERROR_PIPE_BUSY while every instance serves someone, as it would on Windows.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/linux/pipe_internal.h"

namespace mykestrix::platform {

struct PipeServerState {
  std::filesystem::path socket_path;
  PipeServerOptions options;
  int listen_fd = -1;
  int wake_fd = -1;
  dev_t socket_device = 0;
  ino_t socket_inode = 0;

  std::mutex mutex;
  std::condition_variable client_ready;
  bool stopped = false;
  unsigned instances = 0;
  unsigned serving = 0;              // instances holding a client they were handed
  std::deque<PipeConnection> ready;  // accepted and promised to a free instance
  std::mutex acceptor_mutex;         // guards joining the acceptor, which any thread may do
  std::thread acceptor;

  ~PipeServerState() {
    if (listen_fd >= 0) ::close(listen_fd);
    if (wake_fd >= 0) ::close(wake_fd);
  }
};

namespace {

bool send_byte(int fd, char byte) {
  ssize_t sent;
  do {
    sent = ::send(fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (sent < 0 && errno == EINTR);
  return sent == 1;
}

void admit(PipeServerState& state, int fd) {
  const PipePeer peer = socket_peer(fd);
  if (state.options.same_user_only && peer.uid != ::geteuid() && peer.uid != 0) {
    send_byte(fd, pipe_handshake::denied);
    ::close(fd);
    return;
  }
  std::lock_guard lock(state.mutex);
  char answer = pipe_handshake::accepted;
  if (state.stopped || state.instances == 0) {
    answer = pipe_handshake::no_instance;
  } else if (state.instances - state.serving <= state.ready.size()) {
    answer = pipe_handshake::busy;  // every instance serves a client or has one promised
  }
  if (answer != pipe_handshake::accepted) {
    send_byte(fd, answer);
    ::close(fd);
    return;
  }
  if (!send_byte(fd, answer)) {  // the client left already
    ::close(fd);
    return;
  }
  const int in_size = static_cast<int>(state.options.in_buffer_size);
  const int out_size = static_cast<int>(state.options.out_buffer_size);
  if (in_size > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &in_size, sizeof in_size);
  if (out_size > 0) ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &out_size, sizeof out_size);
  state.ready.push_back(PipeAccess::make(fd, peer));
  state.client_ready.notify_one();
}

void remove_own_socket(PipeServerState& state) {
  // Another server may have taken the name since: only remove the file this one bound.
  struct stat info {};
  if (::lstat(state.socket_path.c_str(), &info) == 0 && info.st_dev == state.socket_device &&
      info.st_ino == state.socket_inode)
    ::unlink(state.socket_path.c_str());
}

void accept_clients(PipeServerState& state) {
  for (;;) {
    pollfd entries[2] = {{state.listen_fd, POLLIN, 0}, {state.wake_fd, POLLIN, 0}};
    const int ready = ::poll(entries, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (entries[1].revents != 0) break;
    if (entries[0].revents & (POLLERR | POLLNVAL)) break;
    if (!(entries[0].revents & POLLIN)) continue;
    const int fd = ::accept4(state.listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // Out of descriptors: the pending client stays queued, so wait a little instead of
      // spinning; anything else means the client gave up in between.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    admit(state, fd);
  }
  // Closing the listener resets the clients still in its backlog: they see the name gone.
  remove_own_socket(state);
  {
    std::lock_guard lock(state.mutex);
    ::close(state.listen_fd);
    state.listen_fd = -1;
    // Without the acceptor no client can arrive: if it ended on an error rather than a
    // shutdown, the waiting loops must not wait forever.
    state.stopped = true;
  }
  state.client_ready.notify_all();
}

// A socket file left behind by a server that died answers connect with ECONNREFUSED.
bool is_stale_socket(const sockaddr_un& address) {
  struct stat info {};
  if (::lstat(address.sun_path, &info) != 0 || !S_ISSOCK(info.st_mode)) return false;
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (probe < 0) return false;
  const int rc = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int err = errno;
  ::close(probe);
  return rc != 0 && err == ECONNREFUSED;
}

}  // namespace

std::expected<PipeServer, SysError> PipeServer::create(std::string_view name, const PipeServerOptions& options) {
  const auto bare = bare_pipe_name(name);
  if (bare.empty() || bare.find('/') != std::string_view::npos || bare == "." || bare == ".." ||
      options.max_instances == 0 || options.max_instances > PIPE_UNLIMITED_INSTANCES)
    return std::unexpected(sys_error(ERROR_INVALID_PARAMETER));
  auto dir = ensure_pipe_runtime_dir();
  if (!dir) return std::unexpected(dir.error());

  auto state = std::make_shared<PipeServerState>();
  state->socket_path = *dir / std::string(bare);
  state->options = options;
  sockaddr_un address{};
  if (!unix_address(state->socket_path, address)) return std::unexpected(sys_error(ERROR_INVALID_PARAMETER));

  state->listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (state->listen_fd < 0) return std::unexpected(pipe_errno_error(errno));
  auto bind_socket = [&] {
    return ::bind(state->listen_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  };
  if (bind_socket() != 0) {
    if (errno != EADDRINUSE) return std::unexpected(pipe_errno_error(errno));
    if (!is_stale_socket(address))
      return std::unexpected(
          SysError{ERROR_ACCESS_DENIED, "pipe " + std::string(bare) + " is served by another process"});
    ::unlink(address.sun_path);
    if (bind_socket() != 0) return std::unexpected(pipe_errno_error(errno));
  }
  struct stat info {};
  if (::chmod(address.sun_path, 0600) != 0 || ::lstat(address.sun_path, &info) != 0) {
    const SysError error = pipe_errno_error(errno);
    ::unlink(address.sun_path);
    return std::unexpected(error);
  }
  state->socket_device = info.st_dev;
  state->socket_inode = info.st_ino;
  state->wake_fd = ::eventfd(0, EFD_CLOEXEC);
  if (state->wake_fd < 0 || ::listen(state->listen_fd, 64) != 0) {
    const SysError error = pipe_errno_error(errno);
    ::unlink(address.sun_path);
    return std::unexpected(error);
  }
  PipeServerState& shared = *state;
  try {
    state->acceptor = std::thread([&shared] { accept_clients(shared); });
  } catch (const std::system_error&) {
    ::unlink(address.sun_path);
    return std::unexpected(sys_error(ERROR_NOT_ENOUGH_MEMORY));
  }
  return PipeServer(std::move(state));
}

PipeServer::PipeServer(std::shared_ptr<PipeServerState> state) : state_(std::move(state)) {}

PipeServer::PipeServer(PipeServer&& other) noexcept = default;

PipeServer& PipeServer::operator=(PipeServer&& other) noexcept {
  PipeServer taken(std::move(other));
  std::swap(state_, taken.state_);  // the old server, if any, shuts down with `taken`
  return *this;
}

PipeServer::~PipeServer() { shutdown(); }

void PipeServer::shutdown() {
  if (!state_) return;
  std::deque<PipeConnection> dropped;
  bool first = false;
  {
    std::lock_guard lock(state_->mutex);
    first = !state_->stopped;
    state_->stopped = true;
    dropped.swap(state_->ready);  // promised but never taken: those clients see the end
  }
  if (first) {
    state_->client_ready.notify_all();
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(state_->wake_fd, &one, sizeof one);
  }
  // Return only once the name is gone, so a new server may take it at once.
  std::lock_guard join(state_->acceptor_mutex);
  if (state_->acceptor.joinable()) state_->acceptor.join();
}

const std::filesystem::path& PipeServer::socket_path() const { return state_->socket_path; }

std::expected<PipeInstance, SysError> PipeServer::create_instance() {
  std::lock_guard lock(state_->mutex);
  if (state_->stopped) return std::unexpected(sys_error(ERROR_OPERATION_ABORTED));
  if (state_->instances >= state_->options.max_instances) return std::unexpected(sys_error(ERROR_PIPE_BUSY));
  ++state_->instances;
  return PipeInstance(state_);
}

PipeInstance::PipeInstance(std::shared_ptr<PipeServerState> state) : state_(std::move(state)) {}

PipeInstance::PipeInstance(PipeInstance&& other) noexcept = default;

PipeInstance& PipeInstance::operator=(PipeInstance&& other) noexcept {
  PipeInstance taken(std::move(other));
  std::swap(state_, taken.state_);
  std::swap(serving_, taken.serving_);
  return *this;
}

PipeInstance::~PipeInstance() {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  if (serving_) --state_->serving;
  --state_->instances;
}

std::expected<PipeConnection, SysError> PipeInstance::wait_for_client() {
  std::unique_lock lock(state_->mutex);
  if (serving_) {  // the previous client is done with (DisconnectNamedPipe)
    --state_->serving;
    serving_ = false;
  }
  if (state_->stopped) return std::unexpected(sys_error(ERROR_OPERATION_ABORTED));
  state_->client_ready.wait(lock, [&] { return state_->stopped || !state_->ready.empty(); });
  if (state_->stopped) return std::unexpected(sys_error(ERROR_OPERATION_ABORTED));
  PipeConnection connection = std::move(state_->ready.front());
  state_->ready.pop_front();
  ++state_->serving;
  serving_ = true;
  return connection;
}

}  // namespace mykestrix::platform
