#pragma once

#include "commands/command_registry.h"

namespace mykestrix::gaming {

// Adds start_gamepad_listener, stop_gamepad_listener and is_gamepad_listener_running.
shell::ShellResult register_gamepad_commands(commands::CommandRegistry& registry);

}  // namespace mykestrix::gaming
