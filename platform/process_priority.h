#pragma once
// A process's scheduling, as Windows programs set it: open the process for setting
// information (OpenProcess with PROCESS_SET_INFORMATION), then set its priority class or
// its processor affinity mask.
//
// - Opening fails as OpenProcess does: ERROR_INVALID_PARAMETER for a process that does not
//   exist, ERROR_ACCESS_DENIED for one the caller may not change.
// - An affinity mask of 0, or one naming a processor the machine lacks, fails with
//   ERROR_INVALID_PARAMETER, as SetProcessAffinityMask does.
#include <cstdint>
#include <expected>

#include "platform/sys_error.h"

namespace mykestrix::platform {

enum class PriorityClass : std::uint32_t {
  Idle = 0x40,
  BelowNormal = 0x4000,
  Normal = 0x20,
  AboveNormal = 0x8000,
  High = 0x80,
  Realtime = 0x100,
};

// An open process handle with the right to set information; closed when it goes.
class ProcessInfoHandle {
 public:
  ProcessInfoHandle(ProcessInfoHandle&& other) noexcept;
  ProcessInfoHandle& operator=(ProcessInfoHandle&& other) noexcept;
  ProcessInfoHandle(const ProcessInfoHandle&) = delete;
  ProcessInfoHandle& operator=(const ProcessInfoHandle&) = delete;
  ~ProcessInfoHandle();

  std::uint32_t pid() const { return pid_; }

 private:
  friend std::expected<ProcessInfoHandle, SysError> open_process_for_set_information(std::uint32_t pid);
  // The setters act on the open handle itself, not on whatever process has the id by then.
  friend std::expected<void, SysError> set_priority_class(const ProcessInfoHandle& process, PriorityClass priority);
  friend std::expected<void, SysError> set_process_affinity_mask(const ProcessInfoHandle& process, std::uint64_t mask);
  ProcessInfoHandle(std::uint32_t pid, std::intptr_t native) : pid_(pid), native_(native) {}
  std::uint32_t pid_ = 0;
  std::intptr_t native_ = -1;  // the system's handle, where it has one
};

std::expected<ProcessInfoHandle, SysError> open_process_for_set_information(std::uint32_t pid);

std::expected<void, SysError> set_priority_class(const ProcessInfoHandle& process, PriorityClass priority);

// Bit n stands for logical processor n of the process's processor group.
std::expected<void, SysError> set_process_affinity_mask(const ProcessInfoHandle& process, std::uint64_t mask);

}  // namespace mykestrix::platform
