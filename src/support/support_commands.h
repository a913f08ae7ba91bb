#pragma once
// The support page's back-end commands: the service-point locator.
#include "commands/command_registry.h"

namespace mykestrix::support {
shell::ShellResult register_support_commands(commands::CommandRegistry& registry);
}
