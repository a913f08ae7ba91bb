#include "app/app_commands.h"

#include "commands/answer.h"
#include "platform/shell/plugins/shell_plugin.h"
#include "privileged/client/manager.h"

namespace mykestrix::app {

namespace {

using commands::Mode;
using privileged::PrivilegedHelperManager;
using privileged::serialize_privileged_helper_status;

std::shared_ptr<PrivilegedHelperManager> take_manager(const shell::Invoke& call) {
  return commands::take_state<PrivilegedHelperManager>(call, "manager", "PrivilegedHelperManager");
}

void get_privileged_helper_status(shell::Invoke& call) {
  auto manager = take_manager(call);
  if (!manager) return;
  call.resolve(commands::to_answer(serialize_privileged_helper_status(manager->status())));
}

void start_privileged_helper(shell::Invoke& call) {
  auto manager = take_manager(call);
  if (!manager) return;
  auto reason = commands::take_arg<std::string>(call, "reason");
  if (!reason) return;
  auto status = manager->start(*reason);
  if (!status) {
    call.reject(nlohmann::json{{"code", status.error().code}, {"message", status.error().message}});
    return;
  }
  call.resolve(commands::to_answer(serialize_privileged_helper_status(*status)));
}

void stop_privileged_helper(shell::Invoke& call) {
  auto manager = take_manager(call);
  if (!manager) return;
  call.resolve(commands::to_answer(serialize_privileged_helper_status(manager->shutdown())));
}

// Ends the maker's WMI helper process if one runs; whatever happens, the answer is null.
void test_shell(shell::Invoke& call) {
  (void)shell::shell_plugin::run("taskkill", {"/F", "/IM", "xCulmoraWMIHelper.exe"});
  call.resolve(nullptr);
}

}  // namespace

shell::ShellResult register_app_commands(commands::CommandRegistry& registry) {
  const commands::CommandEntry table[] = {
      {"get_privileged_helper_status", Mode::Sync, get_privileged_helper_status},
      {"start_privileged_helper", Mode::Sync, start_privileged_helper},
      {"stop_privileged_helper", Mode::Sync, stop_privileged_helper},
      {"test_shell", Mode::Async, test_shell},
  };
  return registry.add(table);
}

}  // namespace mykestrix::app
