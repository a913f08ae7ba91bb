#include "system/windows/windows_commands.h"

#include "commands/answer.h"
#include "runtime/blocking.h"
#include "system/windows/windows_info.h"
#include "text/unicode.h"

namespace mykestrix::system {
namespace {

void answer_text(shell::Invoke& call, const AppResult<std::string>& text) {
  if (!text) {
    call.reject(text.error().to_string());
    return;
  }
  call.resolve(*text);
}

void get_computer_name(shell::Invoke& call) { answer_text(call, computer_name()); }

void get_documents_dir(shell::Invoke& call) { answer_text(call, documents_dir()); }

void open_path(shell::Invoke& call) {
  auto path = commands::take_arg<std::string>(call, "path");
  if (!path) return;
  if (text::trim(*path).empty()) {
    call.reject(AppError::invalid_input("path", "Path cannot be empty").to_string());
    return;
  }
  auto opened = runtime::run_blocking(call.app.runtime(), "Open path", [&path] { return open_in_explorer(*path); });
  if (!opened) {
    call.reject(opened.error().to_string());
    return;
  }
  call.resolve(nullptr);
}

void check_admin_privileges(shell::Invoke& call) {
  auto answer = runtime::run_blocking(call.app.runtime(), "Check administrator privileges",
                                      [] { return run_typed_powershell(ADMIN_CHECK_SCRIPT); });
  if (!answer) {
    call.reject(answer.error().to_string());
    return;
  }
  call.resolve(reads_as_true(*answer));
}

void get_windows_version(shell::Invoke& call) {
  answer_text(call, runtime::run_blocking(call.app.runtime(), "Get Windows version",
                                          [] { return run_typed_powershell(WINDOWS_VERSION_SCRIPT); }));
}

}  // namespace

shell::ShellResult register_windows_commands(commands::CommandRegistry& registry) {
  using commands::Mode;
  const commands::CommandEntry table[] = {
      {"get_computer_name", Mode::Async, get_computer_name},
      {"open_path", Mode::Async, open_path},
      {"get_documents_dir", Mode::Async, get_documents_dir},
      {"check_admin_privileges", Mode::Async, check_admin_privileges},
      {"get_windows_version", Mode::Async, get_windows_version},
  };
  return registry.add(table);
}

}  // namespace mykestrix::system
