// SetPriorityClass and SetProcessAffinityMask on a handle opened with PROCESS_SET_INFORMATION.
#include "platform/windows/win32.h"

#include <utility>

#include "platform/process_priority.h"
#include "platform/windows/sys_error_windows.h"

namespace mykestrix::platform {

namespace {

constexpr std::intptr_t NO_HANDLE = -1;

HANDLE native_of(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }

void close_native(std::intptr_t native) {
  if (native != NO_HANDLE) ::CloseHandle(native_of(native));
}

}  // namespace

ProcessInfoHandle::ProcessInfoHandle(ProcessInfoHandle&& other) noexcept
    : pid_(other.pid_), native_(std::exchange(other.native_, NO_HANDLE)) {}

ProcessInfoHandle& ProcessInfoHandle::operator=(ProcessInfoHandle&& other) noexcept {
  if (this != &other) {
    close_native(native_);
    pid_ = other.pid_;
    native_ = std::exchange(other.native_, NO_HANDLE);
  }
  return *this;
}

ProcessInfoHandle::~ProcessInfoHandle() { close_native(native_); }

std::expected<ProcessInfoHandle, SysError> open_process_for_set_information(std::uint32_t pid) {
  HANDLE process = ::OpenProcess(PROCESS_SET_INFORMATION, FALSE, pid);
  if (!process) return std::unexpected(windows::last_error());
  return ProcessInfoHandle(pid, reinterpret_cast<std::intptr_t>(process));
}

std::expected<void, SysError> set_priority_class(const ProcessInfoHandle& process, PriorityClass priority) {
  if (!::SetPriorityClass(native_of(process.native_), static_cast<DWORD>(priority))) {
    return std::unexpected(windows::last_error());
  }
  return {};
}

std::expected<void, SysError> set_process_affinity_mask(const ProcessInfoHandle& process, std::uint64_t mask) {
  if (!::SetProcessAffinityMask(native_of(process.native_), static_cast<DWORD_PTR>(mask))) {
    return std::unexpected(windows::last_error());
  }
  return {};
}

}  // namespace mykestrix::platform
