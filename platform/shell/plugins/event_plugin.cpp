#include "platform/shell/plugins/event_plugin.h"

#include "platform/shell/invoke.h"

namespace mykestrix::shell::event_plugin {

bool EventPlugin::invoke(std::string_view command, Invoke& call) {
  if (command == "emit" || command == "emit_to") {
    auto event = call.arg<std::string>("event");
    if (!event) return call.reject(event.error()), true;
    // A page's payload is within the nesting limit (refused where the call entered), so the
    // copies and conversions on its way to the windows stay shallow.
    auto payload = call.arg<std::optional<nlohmann::json>>("payload");
    if (!payload) return call.reject(payload.error()), true;
    nlohmann::json value = payload->value_or(nullptr);
    if (command == "emit") {
      call.app.emit(*event, value);
    } else {
      auto target = call.arg<std::string>("target");
      if (!target) return call.reject(target.error()), true;
      if (auto r = call.app.emit_to(*target, *event, value); !r) return call.reject(r.error()), true;
    }
    call.resolve(nullptr);
    return true;
  }
  return false;
}

}  // namespace mykestrix::shell::event_plugin
