#include "platform/shell/app_core.h"

#include "platform/shell/plugins/global_shortcut.h"

namespace mykestrix::shell::detail {

void AppCore::loop_ready() {
  for (const auto& config : context_.config.windows) {
    auto created = create_window_main(config);
    if (!created) {
      stop_start(created.error());
      return;
    }
  }
  if (setup_) {
    App app = handle();
    ShellResult result = [&]() -> ShellResult {
      try {
        return setup_(app);
      } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
      }
    }();
    if (!result) {
      stop_start(result.error());
      return;
    }
  }
  RunEvent ready(RunEvent::Kind::Ready, std::nullopt);
  send_run_event(ready);
}

void AppCore::window_event(std::string_view label, const WindowEvent& event) {
  const std::string l(label);
  switch (event.kind) {
    case WindowEvent::Kind::CloseRequested:
      emit(l, "mk://close-requested", nullptr);
      break;
    case WindowEvent::Kind::Destroyed:
      window_gone(l);
      break;
    case WindowEvent::Kind::Focused:
      emit(l, "mk://focus", nullptr);
      break;
    case WindowEvent::Kind::Blurred:
      emit(l, "mk://blur", nullptr);
      break;
    case WindowEvent::Kind::Resized:
      emit(l, "mk://resize", {{"width", event.size.width}, {"height", event.size.height}});
      break;
    case WindowEvent::Kind::Moved:
      emit(l, "mk://move", {{"x", event.position.x}, {"y", event.position.y}});
      break;
  }
}

void AppCore::tray_icon_event(const TrayIconEvent& event) {
  TrayIconHandler handler;
  {
    std::lock_guard lock(trays_mutex_);
    auto it = trays_.find(event.id);
    if (it == trays_.end()) return;
    handler = it->second.on_icon;
  }
  App app = handle();
  if (handler) handler(app, event);
}

void AppCore::menu_event(std::string_view tray_id, std::string_view item_id) {
  MenuHandler handler;
  {
    std::lock_guard lock(trays_mutex_);
    auto it = trays_.find(std::string(tray_id));
    if (it == trays_.end()) return;
    handler = it->second.on_menu;
  }
  App app = handle();
  if (handler) handler(app, std::string(item_id));
}

void AppCore::shortcut_event(const Shortcut& shortcut, ShortcutState state) {
  if (auto* p = dynamic_cast<global_shortcut::GlobalShortcutPlugin*>(plugin("global-shortcut"))) {
    App app = handle();
    p->deliver(app, shortcut, state);
  }
}

std::expected<ServedAsset, std::string> AppCore::asset(std::string_view path) const {
  return serve_asset(context_.assets, path);
}

}  // namespace mykestrix::shell::detail
