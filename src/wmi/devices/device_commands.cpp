#include "wmi/devices/device_commands.h"

#include "commands/answer.h"
#include "runtime/blocking.h"
#include "wmi/devices/device_info.h"

namespace mykestrix::wmi {
namespace {

void get_hardware_ids(shell::Invoke& call) {
  auto filter = commands::take_arg<std::optional<bool>>(call, "filterMicrosoft");
  if (!filter) return;
  const bool filter_microsoft = filter->value_or(false);
  auto entries = runtime::run_blocking(call.app.runtime(), "device inventory",
                                       [filter_microsoft] { return query_device_inventory(filter_microsoft); });
  if (!entries) {
    call.reject(entries.error().to_string());
    return;
  }
  call.resolve(commands::to_answer(device_inventory_json(*entries)));
}

}  // namespace

shell::ShellResult register_device_commands(commands::CommandRegistry& registry) {
  using commands::Mode;
  const commands::CommandEntry table[] = {
      {"get_hardware_ids", Mode::Async, get_hardware_ids},
  };
  return registry.add(table);
}

}  // namespace mykestrix::wmi
