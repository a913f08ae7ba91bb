#pragma once
// The seven download commands (all asynchronous; the table is injected as "state").
#include "commands/command_registry.h"

namespace mykestrix::downloads {

shell::ShellResult register_download_commands(commands::CommandRegistry& registry);

}  // namespace mykestrix::downloads
