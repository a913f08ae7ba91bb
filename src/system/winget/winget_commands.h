#pragma once
// winget_install, winget_uninstall, winget_list, check_winget_available.
#include "commands/command_registry.h"

namespace mykestrix::system {
shell::ShellResult register_winget_commands(commands::CommandRegistry& registry);
}
