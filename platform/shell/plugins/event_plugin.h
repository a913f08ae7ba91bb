#pragma once
// The event plugin ("event"): events sent by pages.
//   plugin:event|emit {event, payload?} -> null       to every window and the back end
//   plugin:event|emit_to {target, event, payload?} -> null   to one window (label)
// Listening is the page side's business: the bridge keeps its listeners and every window
// receives every event, so there is no listen command.
#include "platform/shell/plugin.h"

namespace mykestrix::shell::event_plugin {

class EventPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "event"; }
  bool invoke(std::string_view command, Invoke& call) override;
};

}  // namespace mykestrix::shell::event_plugin
