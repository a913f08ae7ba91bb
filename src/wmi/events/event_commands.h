#pragma once
// The pages' commands of the WMI event stream and the lock-key monitor.
#include "commands/command_registry.h"
#include "platform/shell/app.h"
#include "wmi/events/wmi_event.h"

namespace mykestrix::wmi {

// Writes the event and sends it as "wmi-event" to every web view.
void emit_wmi_event(const shell::App& app, const WmiEvent& event);

// start_wmi_event_listener, stop_wmi_event_listener, get_key_status, start_key_monitor,
// stop_key_monitor.
shell::ShellResult register_event_commands(commands::CommandRegistry& registry);

}  // namespace mykestrix::wmi
