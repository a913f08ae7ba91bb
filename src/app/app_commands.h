#pragma once
// The application core's own commands: the three helper commands and test_shell.
#include "commands/command_registry.h"

namespace mykestrix::app {

shell::ShellResult register_app_commands(commands::CommandRegistry& registry);

}  // namespace mykestrix::app
