#pragma once
// The holder the pipe server makes once and hands to every request: the slot with the
// process's NativeMonitor (empty until the first creation succeeds) and the creation lock
// that makes creations one at a time. Monitor operations run on the blocking pool under a
// time limit measured on the holder's clock; a work whose limit passed is not stopped, it
// finishes in the background holding the call lock.
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "error/app_error.h"
#include "hardware/monitor/monitor_library.h"
#include "hardware/monitor/native_monitor.h"
#include "platform/clock.h"
#include "runtime/helper_task_runtime.h"

namespace mykestrix::hardware::monitor {

inline constexpr std::chrono::seconds kMonitorCreationLimit{45};

using LibrarySource = std::function<const MonitorLibraryOutcome&()>;

class MonitorHolder {
 public:
  MonitorHolder(runtime::HelperTaskRuntime& runtime, const platform::Clock& clock,
                LibrarySource library = hardware_monitor_library)
      : runtime_(runtime), clock_(clock), library_(std::move(library)) {}
  MonitorHolder(const MonitorHolder&) = delete;
  MonitorHolder& operator=(const MonitorHolder&) = delete;

  runtime::HelperTaskRuntime& runtime() const { return runtime_; }
  const platform::Clock& clock() const { return clock_; }

  friend AppResult<std::shared_ptr<NativeMonitor>> ensure_hardware_monitor(MonitorHolder& holder);

 private:
  runtime::HelperTaskRuntime& runtime_;
  const platform::Clock& clock_;
  LibrarySource library_;
  std::mutex slot_mutex_;  // guards slot_, never held while waiting for anything
  std::shared_ptr<NativeMonitor> slot_;
  std::mutex creation_mutex_;  // guards nothing: one creation at a time
};

// The process's monitor, created on first need (45 s limit). Errors display as
// "Required state unavailable: CreateHardwareMonitor returned a null pointer",
// "Hardware monitor creation timed out; native wrapper did not return from CreateHardwareMonitor",
// "Hardware monitor creation task failed: {reason}".
AppResult<std::shared_ptr<NativeMonitor>> ensure_hardware_monitor(MonitorHolder& holder);

// "{label} timed out after {ms} ms; native monitor call is still serialized and will finish in the background"
std::string monitor_timeout_text(std::string_view label, std::chrono::milliseconds limit);

// Ensures the monitor, runs `work` on the blocking pool and waits at most `limit` from the
// moment it started. Errors: the creation's, "{label} task failed: {reason}", the time-out
// text, or the work's own error text.
template <typename T>
AppResult<T> run_monitor_call(MonitorHolder& holder, std::string_view label, std::chrono::milliseconds limit,
                              std::function<std::expected<T, std::string>(NativeMonitor&)> work) {
  auto monitor = ensure_hardware_monitor(holder);
  if (!monitor) return std::unexpected(std::move(monitor.error()));
  auto task = runtime::spawn_blocking_task<std::expected<T, std::string>>(
      holder.runtime(), [monitor = std::move(*monitor), work = std::move(work)] { return work(*monitor); });
  if (!task) return std::unexpected(AppError::task_failed(label, ErrorSource::text(task.error())));
  auto outcome = task->wait_until(holder.clock(), holder.clock().now() + limit);
  if (!outcome) return std::unexpected(AppError::message(monitor_timeout_text(label, limit)));
  if (!*outcome) return std::unexpected(AppError::task_failed(label, ErrorSource::text(outcome->error())));
  if (!**outcome) return std::unexpected(AppError::message(std::move((*outcome)->error())));
  return std::move(***outcome);
}

}  // namespace mykestrix::hardware::monitor
