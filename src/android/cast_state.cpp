#include "android/cast_state.h"

#include <fmt/format.h>

#include "android/tool_run.h"
#include "platform/process.h"

namespace mykestrix::android {
namespace {

constexpr std::string_view NO_ACTIVE_CAST = "No active cast found";

bool is_running(const CastProcess& process) { return platform::process_start_time(process.pid) == process.start_time; }

}  // namespace

nlohmann::ordered_json cast_status_json(const CastStatus& status) {
  nlohmann::ordered_json out;
  out["running"] = status.running;
  out["pid"] = status.pid ? nlohmann::ordered_json(*status.pid) : nlohmann::ordered_json(nullptr);
  return out;
}

std::optional<CastProcess> CastState::query() {
  std::lock_guard lock(mutex_);
  if (current_ && !is_running(*current_)) current_.reset();
  return current_;
}

void CastState::set(CastProcess process) {
  std::lock_guard lock(mutex_);
  current_ = process;
}

void CastState::clear(std::uint32_t pid) {
  std::lock_guard lock(mutex_);
  if (current_ && current_->pid == pid) current_.reset();
}

CastStatus get_cast_status(CastState& state) {
  auto running = state.query();
  return running ? CastStatus{true, running->pid} : CastStatus{};
}

AppResult<std::string> stop_cast(CastState& state, std::optional<std::uint32_t> pid) {
  const auto running = state.query();
  const std::optional<std::uint32_t> target = pid ? pid : running ? std::optional(running->pid) : std::nullopt;
  if (!target) return std::string(NO_ACTIVE_CAST);
  if (!platform::process_start_time(*target)) {
    state.clear(*target);
    return std::string(NO_ACTIVE_CAST);
  }
  ToolRun run;
  run.program = "taskkill";
  run.args = {"/F", "/T", "/PID", std::to_string(*target)};
  auto result = run_tool(run, "Failed to stop cast");
  if (!result) return std::unexpected(result.error());
  if (result->exit_code != 0)
    return std::unexpected(AppError::owned_message(
        fmt::format("Failed to stop cast: {}{}", trim_text(result->out), trim_text(result->err))));
  state.clear(*target);
  return fmt::format("Cast stopped (PID {})", *target);
}

}  // namespace mykestrix::android
