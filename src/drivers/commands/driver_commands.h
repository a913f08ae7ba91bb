#pragma once
// The driver commands: installs and restores handed to the helper, and the file digest.
#include "commands/command_registry.h"

namespace mykestrix::drivers {

shell::ShellResult register_driver_commands(commands::CommandRegistry& registry);

}  // namespace mykestrix::drivers
