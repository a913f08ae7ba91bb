#include "system/process/process_commands.h"

#include <array>

#include "commands/answer.h"
#include "platform/process.h"
#include "privileged/client/helper_answers.h"
#include "privileged/client/manager.h"
#include "privileged/client/reply_checks.h"
#include "runtime/blocking.h"
#include "system/process/process_list.h"

namespace mykestrix::system {
namespace {

void get_processes(shell::Invoke& call) {
  auto list = runtime::run_blocking(call.app.runtime(), "Get processes",
                                    []() -> AppResult<ProcessListResponse> { return list_processes_with_usage(); });
  if (!list) {
    call.reject(list.error().to_string());
    return;
  }
  call.resolve(to_json(*list));
}

void get_process_details(shell::Invoke& call) {
  auto pid = commands::take_arg<std::uint32_t>(call, "pid");
  if (!pid) return;
  platform::ProcessSnapshot snapshot;
  const std::array<std::uint32_t, 1> one{*pid};
  snapshot.refresh(one);
  const auto* record = snapshot.find(*pid);
  if (!record) {
    call.reject(AppError::resource_not_found("Process with PID " + std::to_string(*pid) + " not found").to_string());
    return;
  }
  call.resolve(to_json(process_info(*record, record->cpu_usage)));
}

// taskkill with the user's rights; true when it ended the process.
bool end_with_user_rights(std::uint32_t pid) {
  platform::ProcessSnapshot snapshot;
  snapshot.refresh_all();
  if (!snapshot.find(pid)) return false;
  platform::ProcessOptions options;
  options.program = "taskkill.exe";
  options.args = {"/PID", std::to_string(pid), "/F"};
  options.creation_flags = platform::CREATE_NO_WINDOW;
  auto ran = platform::run_process(options);
  return ran && ran->exit_code == 0;
}

void kill_process(shell::Invoke& call) {
  auto helper = commands::take_state<privileged::PrivilegedHelperManager>(call, "helper", "PrivilegedHelperManager");
  if (!helper) return;
  auto pid = commands::take_arg<std::uint32_t>(call, "pid");
  if (!pid) return;
  if (end_with_user_rights(*pid)) {
    call.resolve(true);
    return;
  }
  // Another user's process, or one taskkill could not end: the helper tries elevated.
  auto reply = helper->request(privileged::request::KillProcess{*pid});
  if (!reply) {
    privileged::reject(call, reply.error());
    return;
  }
  auto killed = privileged::expect_bool_response(*reply);
  if (!killed) {
    privileged::reject(call, killed.error());
    return;
  }
  call.resolve(*killed);
}

}  // namespace

shell::ShellResult register_process_commands(commands::CommandRegistry& registry) {
  using commands::Mode;
  const commands::CommandEntry table[] = {
      {"get_processes", Mode::Async, get_processes},
      {"get_process_details", Mode::Async, get_process_details},
      {"kill_process", Mode::Async, kill_process},
  };
  return registry.add(table);
}

}  // namespace mykestrix::system
