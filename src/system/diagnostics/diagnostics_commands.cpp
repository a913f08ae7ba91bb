#include "system/diagnostics/diagnostics_commands.h"

#include "commands/answer.h"
#include "privileged/client/helper_answers.h"
#include "privileged/client/manager.h"
#include "privileged/client/reply_checks.h"
#include "runtime/blocking.h"
#include "system/diagnostics/diagnostics.h"

namespace mykestrix::system {
namespace {

void answer_report(shell::Invoke& call, const ReportKind& kind) {
  auto text =
      runtime::run_blocking(call.app.runtime(), std::string(kind.task_name), [&kind] { return create_report(kind); });
  if (!text) {
    call.reject(text.error().to_string());
    return;
  }
  call.resolve(*text);
}

void create_battery_report(shell::Invoke& call) { answer_report(call, BATTERY_REPORT); }
void create_sleep_study_report(shell::Invoke& call) { answer_report(call, SLEEP_STUDY_REPORT); }

void open_windows_tool(shell::Invoke& call) {
  auto id = commands::take_arg<std::string>(call, "toolId");
  if (!id) return;
  const auto tool = find_windows_tool_entry(*id);
  if (!tool) {
    call.reject(AppError::invalid_input("Windows tool", "Unknown Windows tool").to_string());
    return;
  }
  auto launched =
      runtime::run_blocking(call.app.runtime(), "Open Windows tool", [&tool] { return launch_windows_tool(*tool); });
  if (!launched) {
    call.reject(launched.error().to_string());
    return;
  }
  call.resolve("Tool launched");
}

// Both helper utilities: one request, the helper's text as the answer.
void answer_helper_text(shell::Invoke& call, privileged::PrivilegedHelperManager& helper,
                        const privileged::PrivilegedRequest& request) {
  privileged::answer_text_reply(call, helper.request(request));
}

void run_system_utility(shell::Invoke& call) {
  auto helper = commands::take_state<privileged::PrivilegedHelperManager>(call, "helper", "PrivilegedHelperManager");
  if (!helper) return;
  // The helper alone decides which identifiers it runs.
  auto id = commands::take_arg<std::string>(call, "commandId");
  if (!id) return;
  answer_helper_text(call, *helper, privileged::request::RunSystemUtility{std::move(*id)});
}

void schedule_memory_diagnostic(shell::Invoke& call) {
  auto helper = commands::take_state<privileged::PrivilegedHelperManager>(call, "helper", "PrivilegedHelperManager");
  if (!helper) return;
  answer_helper_text(call, *helper, privileged::request::ScheduleMemoryDiagnostic{});
}

}  // namespace

shell::ShellResult register_diagnostics_commands(commands::CommandRegistry& registry) {
  using commands::Mode;
  const commands::CommandEntry table[] = {
      {"create_battery_report", Mode::Async, create_battery_report},
      {"create_sleep_study_report", Mode::Async, create_sleep_study_report},
      {"open_windows_tool", Mode::Async, open_windows_tool},
      {"run_system_utility", Mode::Async, run_system_utility},
      {"schedule_memory_diagnostic", Mode::Async, schedule_memory_diagnostic},
  };
  return registry.add(table);
}

}  // namespace mykestrix::system
