#pragma once
// The commands of power plans, game tweaks and game boost.
#include "commands/command_registry.h"

namespace mykestrix::gaming {

shell::ShellResult register_tweak_commands(commands::CommandRegistry& registry);

}  // namespace mykestrix::gaming
