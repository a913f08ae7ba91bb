#pragma once
// The commands of system/dns: get_current_dns (read with the user's rights), and apply_dns and
// flush_dns, which are checked here and carried out by the helper.
#include "commands/command_registry.h"

namespace mykestrix::system {

shell::ShellResult register_dns_commands(commands::CommandRegistry& registry);

}  // namespace mykestrix::system
