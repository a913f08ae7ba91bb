#pragma once
// The game launcher's commands: the nine detections, launching and watching a game, and the
// process utilities.
#include "commands/command_registry.h"

namespace mykestrix::gaming {

shell::ShellResult register_launcher_commands(commands::CommandRegistry& registry);

}  // namespace mykestrix::gaming
