#pragma once
// The commands of system/windows: get_computer_name, open_path, get_documents_dir,
// check_admin_privileges and get_windows_version.
#include "commands/command_registry.h"

namespace mykestrix::system {

shell::ShellResult register_windows_commands(commands::CommandRegistry& registry);

}  // namespace mykestrix::system
