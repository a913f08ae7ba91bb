#pragma once
// The warranty lookup command.
#include "commands/command_registry.h"

namespace mykestrix::warranty {
shell::ShellResult register_warranty_commands(commands::CommandRegistry& registry);
}
