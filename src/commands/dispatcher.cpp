#include "commands/dispatcher.h"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "commands/answer.h"
#include "error/path_check_error.h"
#include "platform/paths.h"
#include "text/unicode.h"

namespace mykestrix::commands {

bool dispatch_command(const CommandRegistry& registry, shell::Invoke& call) noexcept {
  try {
    return registry.dispatch(call);
  } catch (const std::exception& e) {
    answer_failed_command(call, e.what());
    return true;
  } catch (...) {
    answer_failed_command(call, std::nullopt);
    return true;
  }
}

shell::InvokeHandler make_invoke_handler(std::shared_ptr<const CommandRegistry> registry) {
  return [registry = std::move(registry)](shell::Invoke& call) { return dispatch_command(*registry, call); };
}

namespace {

void path_exists(shell::Invoke& call) {
  auto path = take_arg<std::string>(call, "path");
  if (!path) return;
  if (text::trim(*path).empty()) {
    call.reject(PathCheckError::empty().to_string());
    return;
  }
  // The path as sent, untrimmed; links followed.
  std::error_code ec;
  const auto st = std::filesystem::status(platform::to_native(*path), ec);
  call.resolve(!ec && st.type() != std::filesystem::file_type::not_found &&
               st.type() != std::filesystem::file_type::none);
}

}  // namespace

shell::ShellResult register_dispatcher_commands(CommandRegistry& registry) {
  const CommandEntry table[] = {
      {"path_exists", Mode::Sync, path_exists},
  };
  return registry.add(table);
}

}  // namespace mykestrix::commands
