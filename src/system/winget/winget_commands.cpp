#include "system/winget/winget_commands.h"

#include "commands/answer.h"
#include "runtime/blocking.h"
#include "system/winget/winget.h"

namespace mykestrix::system {
namespace {

void answer_text(shell::Invoke& call, const AppResult<std::string>& text) {
  if (!text) {
    call.reject(text.error().to_string());
    return;
  }
  call.resolve(*text);
}

void run_with_id(shell::Invoke& call, const char* task_name, std::vector<std::string> (*args_for)(const std::string&)) {
  auto id = commands::take_arg<std::string>(call, "appId");
  if (!id) return;
  if (!is_valid_winget_id(*id)) {
    call.reject(AppError::invalid_input("winget app id", "Invalid winget app id").to_string());
    return;
  }
  auto args = args_for(*id);
  answer_text(call, runtime::run_blocking(call.app.runtime(), task_name, [args] { return run_winget(args); }));
}

void winget_install(shell::Invoke& call) { run_with_id(call, "Install winget package", winget_install_args); }
void winget_uninstall(shell::Invoke& call) { run_with_id(call, "Uninstall winget package", winget_uninstall_args); }

void winget_list(shell::Invoke& call) {
  answer_text(call, runtime::run_blocking(call.app.runtime(), "List winget packages",
                                          [] { return run_winget(winget_list_args()); }));
}

void check_winget_available(shell::Invoke& call) {
  auto available =
      runtime::run_blocking(call.app.runtime(), "Check winget availability", [] { return winget_available(); });
  if (!available) {
    call.reject(available.error().to_string());
    return;
  }
  call.resolve(*available);
}

}  // namespace

shell::ShellResult register_winget_commands(commands::CommandRegistry& registry) {
  using commands::Mode;
  const commands::CommandEntry table[] = {
      {"winget_install", Mode::Async, winget_install},
      {"winget_uninstall", Mode::Async, winget_uninstall},
      {"winget_list", Mode::Async, winget_list},
      {"check_winget_available", Mode::Async, check_winget_available},
  };
  return registry.add(table);
}

}  // namespace mykestrix::system
