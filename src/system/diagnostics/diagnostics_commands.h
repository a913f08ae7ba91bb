#pragma once
// The commands of system/diagnostics: create_battery_report, create_sleep_study_report,
// open_windows_tool, run_system_utility and schedule_memory_diagnostic (the last two are
// carried out by the helper).
#include "commands/command_registry.h"

namespace mykestrix::system {

shell::ShellResult register_diagnostics_commands(commands::CommandRegistry& registry);

}  // namespace mykestrix::system
