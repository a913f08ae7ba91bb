#include "tray/tray_commands.h"

#include "commands/answer.h"
#include "error/app_error.h"
#include "tray/tray.h"

namespace mykestrix::tray {
namespace {

void set_tray_tooltip(shell::Invoke& call) {
  auto tooltip = commands::take_arg<std::string>(call, "tooltip");
  if (!tooltip) return;
  auto icon = call.app.tray_by_id(TRAY_ID);
  if (!icon) {
    call.reject(AppError::state_unavailable("Main tray icon").to_string());
    return;
  }
  if (auto set = icon->set_tooltip(*tooltip); !set) {
    call.reject(AppError::app_shell("Failed to set tray tooltip", ErrorSource::text(set.error())).to_string());
    return;
  }
  call.resolve(nullptr);
}

}  // namespace

shell::ShellResult register_tray_commands(commands::CommandRegistry& registry) {
  const commands::CommandEntry table[] = {
      {"set_tray_tooltip", commands::Mode::Sync, set_tray_tooltip},
  };
  return registry.add(table);
}

}  // namespace mykestrix::tray
