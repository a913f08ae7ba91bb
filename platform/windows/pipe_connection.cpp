// A connected pipe handle, client side or server side, read and written with overlapped I/O.
#include <algorithm>
#include <cstring>
#include <system_error>

#include "platform/common/pipe_line.h"
#include "platform/windows/pipe_internal.h"
#include "platform/windows/sys_error_windows.h"

namespace mykestrix::platform {
namespace {

// An event for one overlapped call, closed with it.
struct CallEvent {
  CallEvent() : handle(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  CallEvent(const CallEvent&) = delete;
  CallEvent& operator=(const CallEvent&) = delete;
  ~CallEvent() {
    if (handle) ::CloseHandle(handle);
  }
  HANDLE handle;
};

// The other side is gone: the code a read gives for it, as the header has it.
bool is_hang_up(DWORD code) {
  return code == ERROR_BROKEN_PIPE || code == ERROR_PIPE_NOT_CONNECTED || code == ERROR_NO_DATA;
}

// One ReadFile, ending at `timeout` (nullopt: when data or the end comes). The count read, or
// the code it ended with.
std::expected<DWORD, DWORD> read_once(HANDLE pipe, char* buffer, DWORD max,
                                      std::optional<std::chrono::milliseconds> timeout) {
  CallEvent event;
  if (!event.handle) return std::unexpected(::GetLastError());
  OVERLAPPED call{};
  call.hEvent = event.handle;
  if (!::ReadFile(pipe, buffer, max, nullptr, &call)) {
    const DWORD code = ::GetLastError();
    if (code != ERROR_IO_PENDING) return std::unexpected(code);
    const DWORD wait =
        timeout ? static_cast<DWORD>(std::clamp<long long>(timeout->count(), 0, INFINITE - 1)) : INFINITE;
    if (::WaitForSingleObject(event.handle, wait) != WAIT_OBJECT_0) {
      ::CancelIoEx(pipe, &call);
      DWORD got = 0;
      // The read may have finished just before the cancel: what it read is kept.
      if (::GetOverlappedResult(pipe, &call, &got, TRUE) && got > 0) return got;
      return std::unexpected(static_cast<DWORD>(ERROR_SEM_TIMEOUT));
    }
  }
  DWORD got = 0;
  if (!::GetOverlappedResult(pipe, &call, &got, TRUE)) return std::unexpected(::GetLastError());
  return got;
}

void watch_pipe(HANDLE pipe, HANDLE stop, const std::function<void()>& on_hang_up) {
  CallEvent event;
  if (!event.handle) return;
  char scratch[4096];
  for (;;) {
    OVERLAPPED call{};
    call.hEvent = event.handle;
    ::ResetEvent(event.handle);
    if (!::ReadFile(pipe, scratch, sizeof scratch, nullptr, &call)) {
      const DWORD code = ::GetLastError();
      if (code != ERROR_IO_PENDING) {
        if (is_hang_up(code)) on_hang_up();
        return;
      }
      const HANDLE waits[2] = {event.handle, stop};
      if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
        ::CancelIoEx(pipe, &call);
        DWORD ignored = 0;
        ::GetOverlappedResult(pipe, &call, &ignored, TRUE);
        return;
      }
    }
    DWORD got = 0;
    if (!::GetOverlappedResult(pipe, &call, &got, TRUE)) {
      if (is_hang_up(::GetLastError())) on_hang_up();
      return;
    }
    // Bytes sent meanwhile are dropped: the connection is only written to from here on.
  }
}

}  // namespace

HangUpWatch::~HangUpWatch() {
  if (thread.joinable()) {
    ::SetEvent(stop);
    thread.join();
  }
  if (stop) ::CloseHandle(stop);
}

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

PipePeer PipeConnection::peer() const { return impl_ ? impl_->peer : PipePeer{}; }

void PipeConnection::close() {
  if (!impl_) return;
  impl_->watch.reset();  // before the handle goes: the watching thread reads it
  if (impl_->server) close_served(*impl_->server, impl_->instance_id, impl_->pipe);
  impl_.reset();
}

void PipeConnection::set_read_timeout(std::optional<std::chrono::milliseconds> timeout) {
  if (impl_) impl_->read_timeout = timeout;
}

std::expected<void, SysError> PipeConnection::watch_for_hang_up(std::function<void()> on_hang_up) {
  if (!impl_) return std::unexpected(sys_error(ERROR_PIPE_NOT_CONNECTED));
  if (impl_->watch || !on_hang_up) return std::unexpected(sys_error(ERROR_INVALID_PARAMETER));
  auto watch = std::make_unique<HangUpWatch>();
  watch->stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!watch->stop) return std::unexpected(windows::last_error("hang-up watch"));
  try {
    watch->thread = std::thread(watch_pipe, impl_->pipe->handle, watch->stop, std::move(on_hang_up));
  } catch (const std::system_error&) {
    return std::unexpected(sys_error(ERROR_NOT_ENOUGH_MEMORY));
  }
  impl_->watch = std::move(watch);
  return {};
}

std::expected<std::size_t, SysError> PipeConnection::read(char* buffer, std::size_t max) {
  if (!impl_) return std::unexpected(sys_error(ERROR_PIPE_NOT_CONNECTED));
  if (max == 0) return std::unexpected(sys_error(ERROR_INVALID_PARAMETER));
  Impl& c = *impl_;
  if (!c.pending.empty()) {
    const std::size_t count = std::min(max, c.pending.size());
    std::memcpy(buffer, c.pending.data(), count);
    c.pending.erase(0, count);
    return count;
  }
  if (c.saw_end) return std::unexpected(sys_error(ERROR_BROKEN_PIPE));
  const auto limit = static_cast<DWORD>(std::min<std::size_t>(max, 1u << 30));
  for (;;) {
    auto got = read_once(c.pipe->handle, buffer, limit, c.read_timeout);
    if (got && *got > 0) return static_cast<std::size_t>(*got);
    if (got) continue;  // a zero-byte message from the other side carries nothing
    if (is_hang_up(got.error())) {
      c.saw_end = true;
      return std::unexpected(sys_error(ERROR_BROKEN_PIPE));
    }
    if (got.error() == ERROR_SEM_TIMEOUT) return std::unexpected(sys_error(ERROR_SEM_TIMEOUT));
    return std::unexpected(windows::error_from(got.error(), "pipe read"));
  }
}

std::expected<std::string, SysError> PipeConnection::read_line(std::size_t max_bytes) {
  if (!impl_) return std::unexpected(sys_error(ERROR_PIPE_NOT_CONNECTED));
  return read_pipe_line(impl_->pending, max_bytes, [this](char* buffer, std::size_t max) { return read(buffer, max); });
}

std::expected<void, SysError> PipeConnection::write_all(std::string_view bytes) {
  if (!impl_) return std::unexpected(sys_error(ERROR_PIPE_NOT_CONNECTED));
  if (impl_->saw_end) return std::unexpected(sys_error(ERROR_NO_DATA));
  CallEvent event;
  if (!event.handle) return std::unexpected(windows::last_error("pipe write"));
  const HANDLE pipe = impl_->pipe->handle;
  while (!bytes.empty()) {
    OVERLAPPED call{};
    call.hEvent = event.handle;
    ::ResetEvent(event.handle);
    const auto size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD sent = 0;
    if ((!::WriteFile(pipe, bytes.data(), size, nullptr, &call) && ::GetLastError() != ERROR_IO_PENDING) ||
        !::GetOverlappedResult(pipe, &call, &sent, TRUE)) {
      const DWORD code = ::GetLastError();
      if (is_hang_up(code)) return std::unexpected(sys_error(ERROR_NO_DATA));
      return std::unexpected(windows::error_from(code, "pipe write"));
    }
    bytes.remove_prefix(sent);
  }
  return {};
}

std::expected<void, SysError> PipeConnection::flush() {
  if (!impl_) return std::unexpected(sys_error(ERROR_PIPE_NOT_CONNECTED));
  // Waits until the other side has read everything, so that a close (DisconnectNamedPipe on
  // the server) drops nothing.
  if (!::FlushFileBuffers(impl_->pipe->handle)) {
    const DWORD code = ::GetLastError();
    if (is_hang_up(code)) return std::unexpected(sys_error(ERROR_NO_DATA));
    return std::unexpected(windows::error_from(code, "pipe flush"));
  }
  return {};
}

}  // namespace mykestrix::platform
