#pragma once
// get_hardware_ids: the device inventory for the pages.
#include "commands/command_registry.h"

namespace mykestrix::wmi {

shell::ShellResult register_device_commands(commands::CommandRegistry& registry);

}  // namespace mykestrix::wmi
