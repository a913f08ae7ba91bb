#include "wmi/events/event_commands.h"

#include "commands/answer.h"
#include "privileged/client/helper_answers.h"
#include "privileged/client/manager.h"
#include "wmi/events/event_listener.h"
#include "wmi/events/key_status.h"

namespace mykestrix::wmi {
namespace {

using privileged::PrivilegedHelperManager;

std::shared_ptr<PrivilegedHelperManager> take_helper(const shell::Invoke& call) {
  return commands::take_state<PrivilegedHelperManager>(call, "helper", "PrivilegedHelperManager");
}

WmiEventSink app_sink(const shell::App& app) {
  return [app](const WmiEvent& event) { emit_wmi_event(app, event); };
}

void answer_unit(const shell::Invoke& call, const privileged::HelperResult<void>& result) {
  if (result)
    call.resolve(nullptr);
  else
    privileged::reject(call, result.error());
}

void start_wmi_event_listener_command(shell::Invoke& call) {
  auto helper = take_helper(call);
  if (!helper) return;
  auto started = start_wmi_event_listener(helper, app_sink(call.app));
  if (started)
    call.resolve(*started);
  else
    privileged::reject(call, started.error());
}

void stop_wmi_event_listener_command(shell::Invoke& call) {
  auto helper = take_helper(call);
  if (!helper) return;
  answer_unit(call, stop_wmi_event_listener(*helper, app_sink(call.app)));
}

void get_key_status_command(shell::Invoke& call) {
  auto helper = take_helper(call);
  if (!helper) return;
  auto status = get_key_status(*helper);
  if (status)
    call.resolve(commands::to_answer(key_status_json(*status)));
  else
    privileged::reject(call, status.error());
}

void start_key_monitor_command(shell::Invoke& call) {
  auto helper = take_helper(call);
  if (!helper) return;
  answer_unit(call, start_key_monitor(helper, app_sink(call.app), call.app.runtime()));
}

void stop_key_monitor_command(shell::Invoke& call) {
  auto helper = take_helper(call);
  if (!helper) return;
  answer_unit(call, stop_key_monitor(*helper));
}

}  // namespace

void emit_wmi_event(const shell::App& app, const WmiEvent& event) {
  app.emit(WMI_EVENT_NAME, commands::to_answer(wmi_event_json(event)));
}

shell::ShellResult register_event_commands(commands::CommandRegistry& registry) {
  using commands::Mode;
  const commands::CommandEntry table[] = {
      {"start_wmi_event_listener", Mode::Async, start_wmi_event_listener_command},
      {"stop_wmi_event_listener", Mode::Async, stop_wmi_event_listener_command},
      {"get_key_status", Mode::Async, get_key_status_command},
      {"start_key_monitor", Mode::Async, start_key_monitor_command},
      {"stop_key_monitor", Mode::Async, stop_key_monitor_command},
  };
  return registry.add(table);
}

}  // namespace mykestrix::wmi
