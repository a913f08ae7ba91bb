#pragma once
// The commands of system/storage_analyzer: get_common_folders_size, get_drives_info,
// analyze_folder and analyze_drive.
#include "commands/command_registry.h"

namespace mykestrix::system {

shell::ShellResult register_storage_analyzer_commands(commands::CommandRegistry& registry);

}  // namespace mykestrix::system
