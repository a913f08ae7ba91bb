// Priority classes as nice values and affinity masks, set on every thread of a process.
//
// Opening another user's process fails with ERROR_ACCESS_DENIED unless this one is root. A
// priority class is a nice value for every thread of the process: idle 19, below_normal 10,
// normal 0, above_normal -5, high -10, realtime -20 (never a real-time scheduling policy).
// Raising it needs CAP_SYS_NICE; without it the call fails with ERROR_ACCESS_DENIED, as
// Windows refuses a class the caller may not set. An affinity mask applies to every thread.
#include "platform/process_priority.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/sys_error_linux.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace mykestrix::platform {

namespace {

int nice_of(PriorityClass priority) {
  switch (priority) {
    case PriorityClass::Idle:
      return 19;
    case PriorityClass::BelowNormal:
      return 10;
    case PriorityClass::Normal:
      return 0;
    case PriorityClass::AboveNormal:
      return -5;
    case PriorityClass::High:
      return -10;
    case PriorityClass::Realtime:
      return -20;
  }
  return 0;
}

// The thread ids of the process (the process id alone when the list cannot be read).
std::vector<pid_t> threads_of(std::uint32_t pid) {
  std::vector<pid_t> tids;
  std::error_code ec;
  for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec);
       !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    pid_t tid = 0;
    auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), tid);
    if (err == std::errc() && end == name.data() + name.size()) tids.push_back(tid);
  }
  if (tids.empty()) tids.push_back(static_cast<pid_t>(pid));
  return tids;
}

SysError errno_error(int err) {
  // A process that ended meanwhile is gone, as a stale handle's process is.
  if (err == ESRCH) return sys_error(ERROR_INVALID_PARAMETER);
  return sys_error_from_errno(err);
}

}  // namespace

ProcessInfoHandle::ProcessInfoHandle(ProcessInfoHandle&& other) noexcept : pid_(other.pid_), native_(other.native_) {
  other.native_ = -1;
}

ProcessInfoHandle& ProcessInfoHandle::operator=(ProcessInfoHandle&& other) noexcept {
  pid_ = other.pid_;
  native_ = other.native_;
  other.native_ = -1;
  return *this;
}

ProcessInfoHandle::~ProcessInfoHandle() = default;

std::expected<ProcessInfoHandle, SysError> open_process_for_set_information(std::uint32_t pid) {
  if (pid == 0 || pid > 0x3FFFFFFFu || !process_exists(pid)) return std::unexpected(sys_error(ERROR_INVALID_PARAMETER));
  struct stat st {};
  if (::stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0) return std::unexpected(errno_error(errno));
  if (::geteuid() != 0 && st.st_uid != ::geteuid()) return std::unexpected(sys_error(ERROR_ACCESS_DENIED));
  return ProcessInfoHandle(pid, -1);
}

std::expected<void, SysError> set_priority_class(const ProcessInfoHandle& process, PriorityClass priority) {
  const int nice = nice_of(priority);
  for (pid_t tid : threads_of(process.pid())) {
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) != 0) {
      const int err = errno;
      if (err == ESRCH && tid != static_cast<pid_t>(process.pid())) continue;  // a thread that ended
      return std::unexpected(errno_error(err));
    }
  }
  return {};
}

std::expected<void, SysError> set_process_affinity_mask(const ProcessInfoHandle& process, std::uint64_t mask) {
  const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
  const std::uint64_t available = processors >= 64 ? ~0ULL : ((1ULL << processors) - 1);
  if (mask == 0 || (mask & ~available) != 0) return std::unexpected(sys_error(ERROR_INVALID_PARAMETER));
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu = 0; cpu < 64; ++cpu)
    if (mask & (1ULL << cpu)) CPU_SET(cpu, &set);
  for (pid_t tid : threads_of(process.pid())) {
    if (::sched_setaffinity(tid, sizeof(set), &set) != 0) {
      const int err = errno;
      if (err == ESRCH && tid != static_cast<pid_t>(process.pid())) continue;
      return std::unexpected(errno_error(err));
    }
  }
  return {};
}

}  // namespace mykestrix::platform
