// The pipe server: each instance is one pipe handle of CreateNamedPipeW, waited on with an
// overlapped ConnectNamedPipe that the server's stop event can end. The first handle is made
// with FILE_FLAG_FIRST_PIPE_INSTANCE when the server is created, so that a name another
// process serves already is refused (ERROR_ACCESS_DENIED) instead of joined.
//
// An instance and the connection it hands out share the handle. Closing the connection
// disconnects it and the instance waits on the same handle again; a connection still open when
// its instance waits again, or is dropped, keeps its handle to itself and the instance makes a
// new one (which the system may refuse while max_instances handles are open).
//
// Who may open the pipe is the descriptor's business here: the system checks it at the open.
// same_user_only stands in for a descriptor where there is none and is not checked again.
#include <condition_variable>
#include <map>
#include <mutex>

#include "platform/windows/pipe_internal.h"
#include "platform/windows/sys_error_windows.h"

namespace mykestrix::platform {

struct PipeServerState {
  std::wstring path;
  PipeServerOptions options;
  PipeSecurity security;
  HANDLE stop = nullptr;  // set by shutdown: ends every wait for a client

  std::mutex mutex;
  std::condition_variable waits_ended;
  bool stopped = false;
  unsigned waiting = 0;  // instances inside ConnectNamedPipe
  struct Slot {
    std::shared_ptr<PipeHandle> pipe;  // null once the server shut down
    bool connected = false;            // handed to a connection that is still open
  };
  std::map<std::uint64_t, Slot> instances;
  std::uint64_t last_instance_id = 0;
  std::shared_ptr<PipeHandle> first;  // made by create, taken by the first instance

  explicit PipeServerState(PipeSecurity s) : security(std::move(s)) {}
  ~PipeServerState() {
    if (stop) ::CloseHandle(stop);
  }
};

DWORD pipe_open_mode(bool first) {
  return PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
}

namespace {

std::expected<std::shared_ptr<PipeHandle>, SysError> make_pipe(PipeServerState& state, bool first) {
  const HANDLE pipe =
      ::CreateNamedPipeW(state.path.c_str(), pipe_open_mode(first),
                         PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                         state.options.max_instances, static_cast<DWORD>(state.options.out_buffer_size),
                         static_cast<DWORD>(state.options.in_buffer_size), 0, state.security.attributes());
  if (pipe == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    if (first && code == ERROR_ACCESS_DENIED)
      return std::unexpected(SysError{ERROR_ACCESS_DENIED, "the pipe is served by another process"});
    if (code == ERROR_PIPE_BUSY) return std::unexpected(sys_error(ERROR_PIPE_BUSY));
    return std::unexpected(windows::error_from(code, "CreateNamedPipeW"));
  }
  return std::make_shared<PipeHandle>(pipe);
}

// Waits on ConnectNamedPipe until a client is on `pipe` or the server stops.
std::expected<void, SysError> connect_client(HANDLE pipe, HANDLE stop) {
  OVERLAPPED call{};
  call.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!call.hEvent) return std::unexpected(windows::last_error("ConnectNamedPipe"));
  std::expected<void, SysError> result;
  if (!::ConnectNamedPipe(pipe, &call)) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_IO_PENDING) {
      const HANDLE waits[2] = {call.hEvent, stop};
      DWORD done = 0;
      if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
        ::CancelIoEx(pipe, &call);
        ::GetOverlappedResult(pipe, &call, &done, TRUE);
        result = std::unexpected(sys_error(ERROR_OPERATION_ABORTED));
      } else if (!::GetOverlappedResult(pipe, &call, &done, TRUE)) {
        result = std::unexpected(windows::last_error("ConnectNamedPipe"));
      }
    } else if (code != ERROR_PIPE_CONNECTED) {  // connected already: the client came first
      result = std::unexpected(windows::error_from(code, "ConnectNamedPipe"));
    }
  }
  ::CloseHandle(call.hEvent);
  return result;
}

}  // namespace

void close_served(PipeServerState& state, std::uint64_t instance_id, const std::shared_ptr<PipeHandle>& pipe) {
  std::lock_guard lock(state.mutex);
  ::DisconnectNamedPipe(pipe->handle);
  const auto slot = state.instances.find(instance_id);
  if (slot != state.instances.end() && slot->second.pipe == pipe) slot->second.connected = false;
}

std::expected<PipeServer, SysError> PipeServer::create(std::string_view name, const PipeServerOptions& options) {
  const auto path = pipe_path(name);
  if (!path || options.max_instances == 0 || options.max_instances > PIPE_UNLIMITED_INSTANCES ||
      options.in_buffer_size > 0x7fffffff || options.out_buffer_size > 0x7fffffff)
    return std::unexpected(sys_error(ERROR_INVALID_PARAMETER));
  auto security = PipeSecurity::from_text(options.security_descriptor);
  if (!security) return std::unexpected(security.error());
  auto state = std::make_shared<PipeServerState>(std::move(*security));
  state->path = *path;
  state->options = options;
  state->stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!state->stop) return std::unexpected(windows::last_error("pipe server"));
  auto first = make_pipe(*state, true);
  if (!first) return std::unexpected(first.error());
  state->first = std::move(*first);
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
  std::unique_lock lock(state_->mutex);
  state_->stopped = true;
  ::SetEvent(state_->stop);
  state_->waits_ended.wait(lock, [&] { return state_->waiting == 0; });
  // Every handle no connection holds goes now, and the name with the last of them.
  state_->first.reset();
  for (auto& [id, slot] : state_->instances) {
    if (!slot.connected) slot.pipe.reset();
  }
}

std::expected<PipeInstance, SysError> PipeServer::create_instance() {
  std::lock_guard lock(state_->mutex);
  if (state_->stopped) return std::unexpected(sys_error(ERROR_OPERATION_ABORTED));
  if (state_->instances.size() >= state_->options.max_instances) return std::unexpected(sys_error(ERROR_PIPE_BUSY));
  std::shared_ptr<PipeHandle> pipe = std::move(state_->first);
  if (!pipe) {
    auto made = make_pipe(*state_, false);
    if (!made) return std::unexpected(made.error());
    pipe = std::move(*made);
  }
  const std::uint64_t id = ++state_->last_instance_id;
  state_->instances.emplace(id, PipeServerState::Slot{std::move(pipe), false});
  PipeInstance instance(state_);
  instance.served_id_ = id;
  return instance;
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
  state_->instances.erase(served_id_);  // a connection still open keeps its handle
}

std::expected<PipeConnection, SysError> PipeInstance::wait_for_client() {
  PipeServerState& state = *state_;
  std::unique_lock lock(state.mutex);
  for (;;) {
    if (state.stopped) return std::unexpected(sys_error(ERROR_OPERATION_ABORTED));
    auto& slot = state.instances.at(served_id_);
    if (slot.connected || !slot.pipe) {
      // The previous client's connection is still open: it keeps its handle.
      auto made = make_pipe(state, false);
      if (!made) return std::unexpected(made.error());
      slot = PipeServerState::Slot{std::move(*made), false};
    }
    const std::shared_ptr<PipeHandle> pipe = slot.pipe;
    ++state.waiting;
    lock.unlock();
    auto connected = connect_client(pipe->handle, state.stop);
    lock.lock();
    if (--state.waiting == 0 && state.stopped) state.waits_ended.notify_all();
    if (state.stopped) return std::unexpected(sys_error(ERROR_OPERATION_ABORTED));
    if (!connected) {
      // A client that came and went before we looked leaves the handle to be disconnected.
      if (connected.error().code == ERROR_NO_DATA) {
        ::DisconnectNamedPipe(pipe->handle);
        continue;
      }
      return std::unexpected(connected.error());
    }
    auto impl = std::make_unique<PipeConnection::Impl>();
    impl->pipe = pipe;
    ULONG client_pid = 0;
    if (::GetNamedPipeClientProcessId(pipe->handle, &client_pid)) impl->peer.pid = client_pid;
    impl->server = state_;
    impl->instance_id = served_id_;
    state.instances.at(served_id_).connected = true;
    return PipeAccess::make(std::move(impl));
  }
}

}  // namespace mykestrix::platform
