#pragma once
// get_battery_info and get_display_info.
#include "commands/command_registry.h"

namespace mykestrix::hardware {

shell::ShellResult register_inventory_commands(commands::CommandRegistry& registry);

}  // namespace mykestrix::hardware
