#include "hardware/monitor/monitor_holder.h"

namespace mykestrix::hardware::monitor {

AppResult<std::shared_ptr<NativeMonitor>> ensure_hardware_monitor(MonitorHolder& holder) {
  {
    std::lock_guard slot(holder.slot_mutex_);
    if (holder.slot_) return holder.slot_;
  }
  std::lock_guard creation(holder.creation_mutex_);
  {
    std::lock_guard slot(holder.slot_mutex_);
    if (holder.slot_) return holder.slot_;
  }
  // A creation that outlives its limit still finishes; its monitor is then held by nobody and
  // released at once, and the next request tries again.
  auto task = runtime::spawn_blocking_task<AppResult<std::shared_ptr<NativeMonitor>>>(
      holder.runtime_, [library = holder.library_] { return create_hardware_monitor(library()); });
  if (!task)
    return std::unexpected(AppError::task_failed("Hardware monitor creation", ErrorSource::text(task.error())));
  auto outcome = task->wait_until(holder.clock_, holder.clock_.now() + kMonitorCreationLimit);
  if (!outcome)
    return std::unexpected(AppError::message(
        "Hardware monitor creation timed out; native wrapper did not return from CreateHardwareMonitor"));
  if (!*outcome)
    return std::unexpected(AppError::task_failed("Hardware monitor creation", ErrorSource::text(outcome->error())));
  auto created = std::move(**outcome);
  if (!created) return std::unexpected(std::move(created.error()));
  std::lock_guard slot(holder.slot_mutex_);
  holder.slot_ = *created;
  return std::move(*created);
}

std::string monitor_timeout_text(std::string_view label, std::chrono::milliseconds limit) {
  return std::string(label) + " timed out after " + std::to_string(limit.count()) +
         " ms; native monitor call is still serialized and will finish in the background";
}

}  // namespace mykestrix::hardware::monitor
