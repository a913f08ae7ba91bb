#pragma once
// The on-screen display's commands: create_osd_window, prewarm_osd_window, show_osd,
// hide_osd_window, close_osd_window, get_latest_osd_data and show_window.
#include "commands/command_registry.h"

namespace mykestrix::osd {

shell::ShellResult register_osd_commands(commands::CommandRegistry& registry);

}  // namespace mykestrix::osd
