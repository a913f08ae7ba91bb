#pragma once
// Pieces shared by the pipe client, server and connection on Windows. Every pipe handle is
// opened for overlapped I/O, so that a read can end at its deadline and a watch for the other
// side hanging up can run beside the writes.
#include "platform/windows/win32.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/common/pipe_name.h"
#include "platform/pipe.h"
#include "platform/sys_error.h"

namespace mykestrix::platform {

// One pipe handle, closed with its last owner (a server instance and the connection it
// handed out share one).
struct PipeHandle {
  explicit PipeHandle(HANDLE h) : handle(h) {}
  PipeHandle(const PipeHandle&) = delete;
  PipeHandle& operator=(const PipeHandle&) = delete;
  ~PipeHandle() { ::CloseHandle(handle); }
  HANDLE handle;
};

// A thread that keeps a read pending on the connection and calls back once when it ends in
// a hang-up (see PipeConnection::watch_for_hang_up). Destroying it stops and joins it.
struct HangUpWatch {
  HangUpWatch() = default;
  HangUpWatch(const HangUpWatch&) = delete;
  HangUpWatch& operator=(const HangUpWatch&) = delete;
  ~HangUpWatch();
  HANDLE stop = nullptr;
  std::thread thread;
};

struct PipeConnection::Impl {
  std::shared_ptr<PipeHandle> pipe;
  PipePeer peer;
  // Server side only: the server whose instance this connection occupies, and its number there.
  std::shared_ptr<PipeServerState> server;
  std::uint64_t instance_id = 0;
  std::optional<std::chrono::milliseconds> read_timeout;
  std::string pending;   // read ahead by read_line, answered first by later reads
  bool saw_end = false;  // a read found the other side closed
  std::unique_ptr<HangUpWatch> watch;
};

struct PipeAccess {
  static PipeConnection make(std::unique_ptr<PipeConnection::Impl> impl) { return PipeConnection(std::move(impl)); }
};

// Ends a connection the server handed out (DisconnectNamedPipe): its instance can take the
// next client from here on (see pipe_server.cpp).
void close_served(PipeServerState& state, std::uint64_t instance_id, const std::shared_ptr<PipeHandle>& pipe);

// The open mode of a server's pipe handles: duplex, overlapped, and for the server's first
// handle FILE_FLAG_FIRST_PIPE_INSTANCE, so that a name another process serves is refused.
DWORD pipe_open_mode(bool first);

// `\\.\pipe\NAME` for a name with or without the prefix; nullopt for a name Windows refuses.
std::optional<std::wstring> pipe_path(std::string_view name);

// A descriptor in the system's text form, ready for CreateNamedPipeW; empty text leaves the
// system's default.
class PipeSecurity {
 public:
  static std::expected<PipeSecurity, SysError> from_text(std::string_view descriptor);
  PipeSecurity(PipeSecurity&& other) noexcept;
  PipeSecurity& operator=(PipeSecurity&& other) noexcept;
  PipeSecurity(const PipeSecurity&) = delete;
  PipeSecurity& operator=(const PipeSecurity&) = delete;
  ~PipeSecurity();
  // nullptr for the default.
  SECURITY_ATTRIBUTES* attributes() { return descriptor_ ? &attributes_ : nullptr; }

 private:
  PipeSecurity() = default;
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace mykestrix::platform
