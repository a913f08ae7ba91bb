#pragma once
// The tray's command: set_tray_tooltip, the tooltip of the icon "main-tray".
#include "commands/command_registry.h"

namespace mykestrix::tray {

shell::ShellResult register_tray_commands(commands::CommandRegistry& registry);

}  // namespace mykestrix::tray
