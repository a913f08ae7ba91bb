#pragma once
// The driver catalogue's commands: search_driver_by_sku, search_driver_by_hwid,
// get_driver_product_info, get_driver_api_config and probe_driver_download (all asynchronous).
#include "commands/command_registry.h"

namespace mykestrix::driver_api {

shell::ShellResult register_driver_api_commands(commands::CommandRegistry& registry);

}  // namespace mykestrix::driver_api
