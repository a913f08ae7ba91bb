// The pipe client's open (CreateFileW, waiting with WaitNamedPipeW while every instance is
// busy), the name check and the descriptors of the server's instances.
#include "platform/windows/pipe_internal.h"

#include <sddl.h>

#include <utility>

#include "platform/windows/sys_error_windows.h"
#include "platform/windows/wide.h"

namespace mykestrix::platform {
namespace {

// Windows limits a pipe's name to 256 characters after the prefix.
constexpr std::size_t max_pipe_name = 256;

}  // namespace

std::optional<std::wstring> pipe_path(std::string_view name) {
  const auto bare = bare_pipe_name(name);
  if (bare.empty() || bare.size() > max_pipe_name || bare.find('\0') != std::string_view::npos) return std::nullopt;
  return L"\\\\.\\pipe\\" + windows::to_wide(bare);
}

bool pipe_exists(std::string_view name) {
  const auto path = pipe_path(name);
  if (!path) return false;
  // A wait, unlike an open, takes no instance: it ends at once when one is free and times out
  // when all are busy; a name nobody serves answers ERROR_FILE_NOT_FOUND.
  if (::WaitNamedPipeW(path->c_str(), 1)) return true;
  return ::GetLastError() == ERROR_SEM_TIMEOUT;
}

std::expected<PipeSecurity, SysError> PipeSecurity::from_text(std::string_view descriptor) {
  PipeSecurity security;
  if (descriptor.empty()) return security;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(windows::to_wide(descriptor).c_str(), SDDL_REVISION_1,
                                                              &security.descriptor_, nullptr))
    return std::unexpected(windows::last_error("pipe security descriptor"));
  security.attributes_ = SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), security.descriptor_, FALSE};
  return security;
}

PipeSecurity::PipeSecurity(PipeSecurity&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, nullptr)), attributes_(other.attributes_) {
  attributes_.lpSecurityDescriptor = descriptor_;
}

PipeSecurity& PipeSecurity::operator=(PipeSecurity&& other) noexcept {
  if (this != &other) {
    if (descriptor_) ::LocalFree(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, nullptr);
    attributes_ = other.attributes_;
    attributes_.lpSecurityDescriptor = descriptor_;
  }
  return *this;
}

PipeSecurity::~PipeSecurity() {
  if (descriptor_) ::LocalFree(descriptor_);
}

std::expected<PipeConnection, SysError> pipe_open(std::string_view name, const PipeClientOptions& options) {
  const auto path = pipe_path(name);
  if (!path) return std::unexpected(sys_error(ERROR_INVALID_PARAMETER));
  const auto deadline = std::chrono::steady_clock::now() + options.open_timeout;
  HANDLE pipe = INVALID_HANDLE_VALUE;
  for (;;) {
    // Identification only: the server may learn who we are, not act as us.
    pipe = ::CreateFileW(path->c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (pipe != INVALID_HANDLE_VALUE) break;
    const DWORD code = ::GetLastError();
    if (code != ERROR_PIPE_BUSY) return std::unexpected(windows::error_from(code, "pipe " + std::string(name)));
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::unexpected(sys_error(ERROR_PIPE_BUSY));
    if (!::WaitNamedPipeW(path->c_str(), static_cast<DWORD>(std::max<long long>(left.count(), 1)))) {
      // The server went away while we waited; otherwise every instance stayed busy.
      if (::GetLastError() == ERROR_FILE_NOT_FOUND) return std::unexpected(sys_error(ERROR_FILE_NOT_FOUND));
      return std::unexpected(sys_error(ERROR_PIPE_BUSY));
    }
  }
  auto impl = std::make_unique<PipeConnection::Impl>();
  impl->pipe = std::make_shared<PipeHandle>(pipe);
  ULONG server_pid = 0;
  if (::GetNamedPipeServerProcessId(pipe, &server_pid)) impl->peer.pid = server_pid;
  impl->read_timeout = options.read_timeout;
  return PipeAccess::make(std::move(impl));
}

}  // namespace mykestrix::platform
