#include "gaming/gamepad/gamepad_commands.h"

#include "gaming/gamepad/gamepad_listener.h"

namespace mykestrix::gaming {

shell::ShellResult register_gamepad_commands(commands::CommandRegistry& registry) {
  using commands::Mode;
  const commands::CommandEntry table[] = {
      {"start_gamepad_listener", Mode::Sync,
       [](shell::Invoke& call) {
         const shell::App app = call.app;
         start_gamepad_listener(
             [app](std::string_view event, const nlohmann::ordered_json& payload) { app.emit(event, payload); });
         call.resolve(nullptr);
       }},
      {"stop_gamepad_listener", Mode::Sync,
       [](shell::Invoke& call) {
         stop_gamepad_listener();
         call.resolve(nullptr);
       }},
      {"is_gamepad_listener_running", Mode::Sync,
       [](shell::Invoke& call) { call.resolve(is_gamepad_listener_running()); }},
  };
  return registry.add(table);
}

}  // namespace mykestrix::gaming
