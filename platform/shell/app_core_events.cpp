#include "platform/shell/app_core.h"

namespace mykestrix::shell::detail {

void AppCore::emit(std::optional<std::string> target, std::string_view name, const nlohmann::ordered_json& payload) {
  Event event{std::string(name), ++event_counter_, payload};
  std::vector<EventHandler> handlers;
  {
    std::lock_guard lock(listeners_mutex_);
    for (const auto& [id, l] : listeners_)
      if (l.first == event.name) handlers.push_back(l.second);
  }
  for (const auto& h : handlers) h(event);
  auto deliver = [self = shared_from_this(), target = std::move(target), event] {
    for (const auto& label : self->window_labels()) {
      if (target && *target != label) continue;
      if (WindowBackend* b = self->backend(label)) b->deliver_event(event.name, event.id, event.payload);
    }
  };
  if (on_main())
    deliver();
  else
    post(std::move(deliver));
}

ListenerId AppCore::listen(std::string name, EventHandler handler) {
  std::lock_guard lock(listeners_mutex_);
  ListenerId id = ++listener_counter_;
  listeners_.emplace(id, std::make_pair(std::move(name), std::move(handler)));
  return id;
}

void AppCore::unlisten(ListenerId id) {
  std::lock_guard lock(listeners_mutex_);
  listeners_.erase(id);
}

}  // namespace mykestrix::shell::detail
