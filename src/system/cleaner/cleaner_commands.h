#pragma once
// The commands of system/cleaner: clean_directories and scan_directory.
#include "commands/command_registry.h"

namespace mykestrix::system {

shell::ShellResult register_cleaner_commands(commands::CommandRegistry& registry);

}  // namespace mykestrix::system
