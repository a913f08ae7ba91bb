#include "commands/command_registry.h"

#include <exception>
#include <set>

#include <fmt/format.h>

#include "platform/log/log.h"

namespace mykestrix::commands {

void answer_failed_command(const shell::Invoke& call, std::optional<std::string_view> why) {
  const std::string text =
      !why ? fmt::format("command {} failed", call.command) : fmt::format("command {} failed: {}", call.command, *why);
  log::error(COMMANDS_LOG_TARGET, text);
  call.reject(text);
}

namespace {

// Sync bodies run on the main thread and async ones as a task of the runtime, whose guard
// would swallow what escapes; wrapping each body here gives both kinds the same answer.
Body guarded(Body body) {
  return [body = std::move(body)](shell::Invoke& call) {
    try {
      body(call);
    } catch (const std::exception& e) {
      answer_failed_command(call, e.what());
    } catch (...) {
      answer_failed_command(call, std::nullopt);
    }
  };
}

}  // namespace

shell::ShellResult CommandRegistry::add(std::span<const CommandEntry> commands) {
  // Checked whole first, so a table that fails leaves the registry as it was.
  std::set<std::string_view> names;
  for (const auto& command : commands) {
    if (table_.contains(command.name) || !names.insert(command.name).second)
      return std::unexpected(fmt::format("command {} is registered twice", command.name));
    if (!command.body) return std::unexpected(fmt::format("command {} has no body", command.name));
  }
  for (const auto& command : commands) {
    if (auto added = table_.add(std::string(command.name), command.mode, guarded(command.body)); !added) return added;
    infos_.push_back(CommandInfo{std::string(command.name), command.mode});
  }
  return {};
}

void CommandRegistry::add_state(StateSetup setup) { states_.push_back(std::move(setup)); }

bool CommandRegistry::dispatch(shell::Invoke& call) const { return table_.dispatch(call); }

void CommandRegistry::manage_states(const shell::App& app) const {
  for (const auto& setup : states_) setup(app);
}

}  // namespace mykestrix::commands
