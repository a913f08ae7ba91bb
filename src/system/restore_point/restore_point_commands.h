#pragma once
// is_system_restore_enabled, get_restore_points (read here) and enable_system_restore,
// create_restore_point, restore_restore_point, delete_all_restore_point (sent to the helper).
#include "commands/command_registry.h"

namespace mykestrix::system {
shell::ShellResult register_restore_point_commands(commands::CommandRegistry& registry);
}
