#include "system/startup/startup_commands.h"

#include "commands/answer.h"
#include "system/startup/startup.h"

namespace mykestrix::system {
namespace {

void answer_unit(shell::Invoke& call, const AppResult<void>& done, nlohmann::ordered_json value) {
  if (!done) {
    call.reject(done.error().to_string());
    return;
  }
  call.resolve(std::move(value));
}

void get_startup_entries(shell::Invoke& call) { call.resolve(to_json(startup_entries(platform::Registry::machine()))); }

void add_entry(shell::Invoke& call) {
  auto name = commands::take_arg<std::string>(call, "name");
  if (!name) return;
  auto command = commands::take_arg<std::string>(call, "command");
  if (!command) return;
  answer_unit(call, add_startup_entry(platform::Registry::machine(), *name, *command), nullptr);
}

void remove_entry(shell::Invoke& call) {
  auto name = commands::take_arg<std::string>(call, "name");
  if (!name) return;
  answer_unit(call, remove_startup_entry(platform::Registry::machine(), *name), nullptr);
}

void toggle_entry(shell::Invoke& call) {
  auto name = commands::take_arg<std::string>(call, "name");
  if (!name) return;
  auto enable = commands::take_arg<bool>(call, "enable");
  if (!enable) return;
  answer_unit(call, set_startup_enabled(platform::Registry::machine(), *name, *enable), *enable);
}

}  // namespace

shell::ShellResult register_startup_commands(commands::CommandRegistry& registry) {
  using commands::Mode;
  const commands::CommandEntry table[] = {
      {"get_startup_entries", Mode::Async, get_startup_entries},
      {"add_startup_entry", Mode::Async, add_entry},
      {"remove_startup_entry", Mode::Async, remove_entry},
      {"toggle_startup_entry", Mode::Async, toggle_entry},
  };
  return registry.add(table);
}

}  // namespace mykestrix::system
