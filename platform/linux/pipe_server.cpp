// The pipe server: one listening socket per name, shared by the instances of this process.
// Every new connection is answered with one byte before anything else: taken by an instance,
// or refused as busy (every instance holds a client), absent (no instance at all) or denied
// (failed credential check). That is how a client sees ERROR_PIPE_BUSY while every instance
// serves someone, as it would on Windows; a client that writes its request without waiting
// for the byte reads it before the reply. An instance that finds the request written already
// sends its byte together with the reply (or at the close), saving the client a wake-up; such
// a client tells a late reply from a busy pipe by its request having been read.
//
// Instances that wait for a client block in accept on the listening socket themselves (the
// system wakes one of them per client), so a client is served by the thread that took it,
// with no hand-over. The acceptor thread watches the listening socket only while no instance
// is free, to answer the clients beyond the limit.
//
// An instance is free again the moment its connection is closed. A client that arrives while
// every instance is taken, but one of them serves a client that has already hung up, is held
// without an answer until that connection closes and then promised to the freed instance: a
// client following another one at once is taken as soon as the instance frees, not refused.
//
// A closed server connection lingers: its socket stays open until the client hangs up (seen
// at the next close, or by the acceptor) or 5 s pass, and a shutdown waits for the lingering
// ones (up to 2 s).
// The client may still be writing the end of its request when the server has answered and
// closed; on Windows the server's flush waits for the client to read the answer, by which
// time it is done writing. Lingering gives the same without anyone waiting.
//
// The instances' buffer sizes are not set: a socket's own (212,992 bytes by default) are
// larger than the helper's 131,072.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <vector>
#include <algorithm>
#include <mutex>
#include <optional>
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

  struct Accepted {
    int fd;
    SocketPeer peer;
    bool deferred = false;  // the answer byte is still owed (see PipeConnection::Impl)
  };

  std::mutex mutex;
  std::condition_variable client_ready;  // a promised client, a free lead, or the shutdown
  std::condition_variable accepts_ended;  // no instance is inside accept any more
  bool stopped = false;
  unsigned instances = 0;
  unsigned accepting = 0;  // instances inside accept on the listening socket
  bool acceptor_listening = false;  // the acceptor watches the listening socket
  std::deque<Accepted> ready;  // answered and promised to a free instance
  std::deque<Accepted> held;   // not answered yet: waiting for an instance whose client hung up
  // The open connections handed to instances, by number, with their sockets (polled for a
  // client that hung up). Each one occupies its instance.
  std::map<std::uint64_t, int> served;
  std::uint64_t last_served_id = 0;
  struct Lingering {
    int fd;
    std::chrono::steady_clock::time_point until;
  };
  std::vector<Lingering> lingering;  // closed by the server, open until the client hangs up
  bool acceptor_done = false;        // nobody watches lingering sockets any more
  bool acceptor_unbounded = false;   // the acceptor sleeps with no deadline to wake it
  std::mutex acceptor_mutex;         // guards joining the acceptor, which any thread may do
  std::thread acceptor;

  ~PipeServerState() {
    for (const auto& client : ready) ::close(client.fd);
    for (const auto& client : held) ::close(client.fd);
    for (const auto& socket : lingering) ::close(socket.fd);
    if (listen_fd >= 0) ::close(listen_fd);
    if (wake_fd >= 0) ::close(wake_fd);
  }

  // Instances with no client handed over or promised.
  std::size_t free_instances() const {
    const std::size_t taken = served.size() + ready.size();
    return instances > taken ? instances - taken : 0;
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

void refuse(int fd, char answer) {
  send_byte(fd, answer);
  ::close(fd);
}

void notify_fd(int event_fd) {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(event_fd, &one, sizeof one);
}

void drain(int event_fd) {
  std::uint64_t count;
  [[maybe_unused]] const auto got = ::read(event_fd, &count, sizeof count);
}

// Answers a client as promised to a free instance; the caller holds the lock.
void promise(PipeServerState& state, PipeServerState::Accepted client) {
  if (!send_byte(client.fd, pipe_handshake::accepted)) {  // the client left already
    ::close(client.fd);
    return;
  }
  state.ready.push_back(client);
  state.client_ready.notify_one();
}

constexpr auto kLingerLimit = std::chrono::seconds(5);
constexpr auto kShutdownLingerLimit = std::chrono::seconds(2);

// The client on the other end of `fd` has closed its side.
bool hung_up(int fd) {
  pollfd entry{fd, POLLRDHUP, 0};
  return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void wake_acceptor(const PipeServerState& state) { notify_fd(state.wake_fd); }

// The acceptor must watch the listening socket exactly while no instance is free; tells it
// when that changed. The caller holds the lock.
void update_acceptor(PipeServerState& state) {
  const bool needed = state.free_instances() == 0;
  if (needed && !state.acceptor_listening) {
    state.acceptor_listening = true;
    wake_acceptor(state);
  }
  // When an instance frees, the acceptor notices at its next wake-up; until then it leaves
  // new clients to the instances.
}

// Served connections whose client has hung up: their instances free as soon as the server
// closes them. The caller holds the lock.
std::size_t about_to_free(const PipeServerState& state) {
  std::size_t count = 0;
  for (const auto& [id, fd] : state.served)
    if (hung_up(fd)) ++count;
  return count;
}

// Forgets held clients that gave up waiting. The caller holds the lock.
void drop_departed(PipeServerState& state) {
  std::erase_if(state.held, [](const PipeServerState::Accepted& client) {
    if (!hung_up(client.fd)) return false;
    ::close(client.fd);
    return true;
  });
}

// Gives waiting clients to instances that have become free, and refuses those nothing will
// free any more. The caller holds the lock.
void settle_held(PipeServerState& state) {
  while (!state.held.empty() && state.free_instances() > 0) {
    promise(state, state.held.front());
    state.held.pop_front();
  }
  update_acceptor(state);
  if (state.held.empty()) return;
  const char answer = state.stopped || state.instances == 0 ? pipe_handshake::no_instance : pipe_handshake::busy;
  const std::size_t kept = answer == pipe_handshake::busy ? about_to_free(state) : 0;
  while (state.held.size() > kept) {
    refuse(state.held.back().fd, answer);
    state.held.pop_back();
  }
}

void admit(PipeServerState& state, int fd) {
  const SocketPeer peer = socket_peer(fd);
  if (state.options.same_user_only && peer.uid != ::geteuid() && peer.uid != 0) {
    refuse(fd, pipe_handshake::denied);
    return;
  }
  std::lock_guard lock(state.mutex);
  if (state.stopped || state.instances == 0) {
    refuse(fd, pipe_handshake::no_instance);
  } else if (state.free_instances() > 0) {
    promise(state, {fd, peer});
  } else {
    drop_departed(state);
    if (about_to_free(state) > state.held.size()) {
      state.held.push_back({fd, peer});
    } else {
      refuse(fd, pipe_handshake::busy);  // every instance serves a client or has one promised
    }
  }
}

}  // namespace

void close_served(PipeServerState& state, std::uint64_t id, int fd) {
  bool linger = false;
  bool wake = false;
  {
    std::lock_guard lock(state.mutex);
    if (state.served.erase(id) != 0) settle_held(state);
    linger = !state.acceptor_done && !hung_up(fd);
    if (linger) {
      ::shutdown(fd, SHUT_WR);  // the client sees the end of the answer now
      // The ones before, whose clients have hung up since, go now: closing them here, rather
      // than waking the acceptor for each hang-up, keeps that thread off the next client's way.
      std::erase_if(state.lingering, [](const PipeServerState::Lingering& socket) {
        if (!hung_up(socket.fd)) return false;
        ::close(socket.fd);
        return true;
      });
      state.lingering.push_back({fd, std::chrono::steady_clock::now() + kLingerLimit});
      // The acceptor closes the rest at their deadline; one sleeping without a deadline is
      // woken for that once.
      if (state.acceptor_unbounded) {
        state.acceptor_unbounded = false;
        wake = true;
      }
    }
  }
  if (wake) wake_acceptor(state);
  if (!linger) ::close(fd);
}

namespace {

void remove_own_socket(PipeServerState& state) {
  // Another server may have taken the name since: only remove the file this one bound.
  struct stat info {};
  if (::lstat(state.socket_path.c_str(), &info) == 0 && info.st_dev == state.socket_device &&
      info.st_ino == state.socket_inode)
    ::unlink(state.socket_path.c_str());
}

// Closes the lingering sockets whose client has gone or whose time is up, and drops held
// clients that gave up waiting. Answers how long until the next lingering deadline (-1: none).
// The caller holds the lock.
int tidy(PipeServerState& state, std::chrono::steady_clock::time_point now) {
  drop_departed(state);
  std::erase_if(state.lingering, [&](const PipeServerState::Lingering& socket) {
    if (now < socket.until && !hung_up(socket.fd)) return false;
    ::close(socket.fd);
    return true;
  });
  int timeout = -1;
  for (const auto& socket : state.lingering) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(socket.until - now).count();
    const int ms = static_cast<int>(std::max<long long>(left, 0));
    if (timeout < 0 || ms < timeout) timeout = ms;
  }
  return timeout;
}

void accept_clients(PipeServerState& state) {
  std::vector<pollfd> entries;
  for (;;) {
    int timeout;
    {
      std::lock_guard lock(state.mutex);
      if (state.stopped) break;
      timeout = tidy(state, std::chrono::steady_clock::now());
      state.acceptor_unbounded = timeout < 0;
      // While an instance is free the instances take new clients; a negative descriptor is
      // left out of the poll.
      state.acceptor_listening = state.free_instances() == 0;
      entries.assign({{state.acceptor_listening ? state.listen_fd : -1, POLLIN, 0}, {state.wake_fd, POLLIN, 0}});
      for (const auto& client : state.held) entries.push_back({client.fd, POLLRDHUP, 0});
    }
    const int ready = ::poll(entries.data(), entries.size(), timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (entries[1].revents != 0) drain(state.wake_fd);
    if (entries[0].revents & (POLLERR | POLLNVAL)) break;
    if (!(entries[0].revents & POLLIN)) continue;
    {
      std::lock_guard lock(state.mutex);
      if (state.free_instances() > 0) continue;  // freed meanwhile: the client is an instance's
    }
    const int fd = ::accept4(state.listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // Out of descriptors: the pending client stays queued, so wait a little instead of
      // spinning; anything else means the client gave up in between.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;  // (or an instance took it first, or a second passed)
    }
    admit(state, fd);
  }
  // Closing the listener resets the clients still in its backlog: they see the name gone.
  remove_own_socket(state);
  {
    std::unique_lock lock(state.mutex);
    // Without the acceptor no client can arrive: if it ended on an error rather than a
    // shutdown, the waiting loops must not wait forever.
    state.stopped = true;
    // Instances may still wait in accept: they are woken and out before the socket closes.
    ::shutdown(state.listen_fd, SHUT_RDWR);
    state.accepts_ended.wait(lock, [&] { return state.accepting == 0; });
    ::close(state.listen_fd);
    state.listen_fd = -1;
  }
  state.client_ready.notify_all();
  // The last answers are still being read: give their clients a little time to hang up.
  const auto limit = std::chrono::steady_clock::now() + kShutdownLingerLimit;
  for (;;) {
    std::unique_lock lock(state.mutex);
    const auto now = std::chrono::steady_clock::now();
    for (auto& socket : state.lingering) socket.until = std::min(socket.until, limit);
    const int timeout = tidy(state, now);
    if (state.lingering.empty()) {
      state.acceptor_done = true;
      break;
    }
    entries.clear();
    for (const auto& socket : state.lingering) entries.push_back({socket.fd, POLLRDHUP, 0});
    lock.unlock();
    (void)::poll(entries.data(), entries.size(), timeout);
  }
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
  // A blocked accept looks at the instance's promised clients at least this often; the
  // acceptor, which can meet a client an instance took first, is held no longer either.
  const timeval accept_limit{1, 0};
  if (state->wake_fd < 0 || ::setsockopt(state->listen_fd, SOL_SOCKET, SO_RCVTIMEO, &accept_limit, sizeof accept_limit) != 0 ||
      ::listen(state->listen_fd, 64) != 0) {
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
  bool first = false;
  {
    std::lock_guard lock(state_->mutex);
    first = !state_->stopped;
    state_->stopped = true;
    if (state_->listen_fd >= 0) ::shutdown(state_->listen_fd, SHUT_RDWR);  // wakes the accepts
    // Promised or waiting but never taken: those clients see the end.
    for (const auto& client : state_->ready) ::close(client.fd);
    for (const auto& client : state_->held) ::close(client.fd);
    state_->ready.clear();
    state_->held.clear();
  }
  if (first) {
    state_->client_ready.notify_all();
    wake_acceptor(*state_);
  }
  // Return only once the name is gone, so a new server may take it at once.
  std::lock_guard join(state_->acceptor_mutex);
  if (state_->acceptor.joinable()) state_->acceptor.join();
}

std::expected<PipeInstance, SysError> PipeServer::create_instance() {
  std::lock_guard lock(state_->mutex);
  if (state_->stopped) return std::unexpected(sys_error(ERROR_OPERATION_ABORTED));
  if (state_->instances >= state_->options.max_instances) return std::unexpected(sys_error(ERROR_PIPE_BUSY));
  ++state_->instances;
  settle_held(*state_);
  return PipeInstance(state_);
}

PipeInstance::PipeInstance(std::shared_ptr<PipeServerState> state) : state_(std::move(state)) {}

PipeInstance::PipeInstance(PipeInstance&& other) noexcept = default;

PipeInstance& PipeInstance::operator=(PipeInstance&& other) noexcept {
  PipeInstance taken(std::move(other));
  std::swap(state_, taken.state_);
  std::swap(served_id_, taken.served_id_);
  return *this;
}

PipeInstance::~PipeInstance() {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  state_->served.erase(served_id_);  // a connection still open no longer holds an instance
  --state_->instances;
  settle_held(*state_);
}

std::expected<PipeConnection, SysError> PipeInstance::wait_for_client() {
  PipeServerState& state = *state_;
  std::unique_lock lock(state.mutex);
  // The previous client is done with (DisconnectNamedPipe), if its connection is still open.
  if (served_id_ != 0 && state.served.erase(served_id_) != 0) settle_held(state);
  served_id_ = 0;
  for (;;) {
    if (state.stopped) return std::unexpected(sys_error(ERROR_OPERATION_ABORTED));
    std::optional<PipeServerState::Accepted> client;
    if (!state.ready.empty()) {
      client = state.ready.front();  // answered already, by the acceptor
      state.ready.pop_front();
    } else {
      ++state.accepting;
      const int listen_fd = state.listen_fd;
      lock.unlock();
      const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      const int err = errno;
      lock.lock();
      if (--state.accepting == 0 && state.stopped) state.accepts_ended.notify_all();
      if (fd < 0) {
        // Out of descriptors: the client stays queued, so wait a little instead of spinning.
        // A time-out only means another look at the promised clients.
        if (err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM) {
          lock.unlock();
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          lock.lock();
        }
        continue;
      }
      const SocketPeer peer = socket_peer(fd);
      if (state.options.same_user_only && peer.uid != ::geteuid() && peer.uid != 0) {
        refuse(fd, pipe_handshake::denied);
        continue;
      }
      // A client that has written already did not wait for the answer: it gets it with the
      // reply. One that waits gets it now.
      char first = 0;
      const bool deferred = ::recv(fd, &first, 1, MSG_PEEK | MSG_DONTWAIT) == 1;
      if (state.stopped || (!deferred && !send_byte(fd, pipe_handshake::accepted))) {  // or the client left already
        ::close(fd);
        continue;
      }
      client = PipeServerState::Accepted{fd, peer, deferred};
    }
    served_id_ = ++state.last_served_id;
    state.served.emplace(served_id_, client->fd);
    update_acceptor(state);
    auto connection = PipeAccess::make_served(client->fd, client->peer, state_, served_id_);
    PipeAccess::mutable_impl(connection).answer_deferred = client->deferred;
    return connection;
  }
}

}  // namespace mykestrix::platform
