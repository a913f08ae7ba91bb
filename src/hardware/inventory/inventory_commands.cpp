#include "hardware/inventory/inventory_commands.h"

#include "commands/answer.h"
#include "hardware/inventory/battery_info.h"
#include "hardware/inventory/display_info.h"
#include "runtime/blocking.h"

namespace mykestrix::hardware {
namespace {

void get_battery_info(shell::Invoke& call) {
  auto info = runtime::run_blocking(call.app.runtime(), "battery inventory", [] { return read_battery_info(); });
  if (!info) {
    call.reject(info.error().to_string());
    return;
  }
  call.resolve(commands::to_answer(battery_info_json(*info)));
}

// The query runs in the command's own task.
void get_display_info_command(shell::Invoke& call) {
  auto info = get_display_info();
  if (!info) {
    call.reject(info.error());
    return;
  }
  call.resolve(commands::to_answer(*info));
}

}  // namespace

shell::ShellResult register_inventory_commands(commands::CommandRegistry& registry) {
  using commands::Mode;
  const commands::CommandEntry table[] = {
      {"get_battery_info", Mode::Async, get_battery_info},
      {"get_display_info", Mode::Async, get_display_info_command},
  };
  return registry.add(table);
}

}  // namespace mykestrix::hardware
