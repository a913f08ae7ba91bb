#include "commands/command_registry.h"

namespace mykestrix::commands {

shell::ShellResult CommandRegistry::add(std::string name, Mode mode, Body body) {
  auto added = table_.add(name, mode, std::move(body));
  if (added) infos_.push_back(CommandInfo{std::move(name), mode});
  return added;
}

void CommandRegistry::add_state(StateSetup setup) { states_.push_back(std::move(setup)); }

bool CommandRegistry::dispatch(shell::Invoke& call) const { return table_.dispatch(call); }

void CommandRegistry::manage_states(const shell::App& app) const {
  for (const auto& setup : states_) setup(app);
}

}  // namespace mykestrix::commands
