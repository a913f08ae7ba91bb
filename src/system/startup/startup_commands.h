#pragma once
// get_startup_entries, add_startup_entry, remove_startup_entry, toggle_startup_entry.
#include "commands/command_registry.h"

namespace mykestrix::system {
shell::ShellResult register_startup_commands(commands::CommandRegistry& registry);
}
