#pragma once
// get_processes, get_process_details, kill_process.
#include "commands/command_registry.h"

namespace mykestrix::system {
shell::ShellResult register_process_commands(commands::CommandRegistry& registry);
}
