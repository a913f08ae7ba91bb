#include "platform/shell/plugins/global_shortcut.h"

#include <fmt/format.h>

#include "platform/shell/invoke.h"

namespace mykestrix::shell::global_shortcut {

GlobalShortcutPlugin::GlobalShortcutPlugin(Handler handler) : handler_(std::move(handler)) {}

ShellResult GlobalShortcutPlugin::setup(App& app) {
  backend_ = &app.shortcut_backend();
  return {};
}

ShellResult GlobalShortcutPlugin::register_shortcut(const Shortcut& shortcut) {
  return register_for(shortcut, std::string());
}

ShellResult GlobalShortcutPlugin::register_for(const Shortcut& shortcut, const std::string& window) {
  const std::string key = shortcut_text(shortcut);
  {
    std::lock_guard lock(mutex_);
    if (registered_.contains(key)) return std::unexpected(fmt::format("{} is registered already", key));
  }
  if (!backend_) return std::unexpected(std::string("the global-shortcut plugin is not set up"));
  if (auto r = backend_->register_shortcut(shortcut); !r)
    return std::unexpected(fmt::format("cannot register {}: {}", key, r.error()));
  std::lock_guard lock(mutex_);
  registered_.emplace(key, window);
  return {};
}

ShellResult GlobalShortcutPlugin::unregister_shortcut(const Shortcut& shortcut) {
  const std::string key = shortcut_text(shortcut);
  {
    std::lock_guard lock(mutex_);
    if (registered_.erase(key) == 0) return std::unexpected(fmt::format("{} is not registered", key));
  }
  if (!backend_) return {};
  return backend_->unregister_shortcut(shortcut);
}

bool GlobalShortcutPlugin::is_registered(const Shortcut& shortcut) const {
  std::lock_guard lock(mutex_);
  return registered_.contains(shortcut_text(shortcut));
}

void GlobalShortcutPlugin::deliver(App& app, const Shortcut& shortcut, ShortcutState state) {
  std::optional<std::string> owner;
  {
    std::lock_guard lock(mutex_);
    auto it = registered_.find(shortcut_text(shortcut));
    if (it == registered_.end()) return;
    owner = it->second;
  }
  if (owner->empty()) {
    if (handler_) handler_(app, shortcut, state);
    return;
  }
  (void)app.emit_to(
      *owner, "mk://global-shortcut",
      {{"shortcut", shortcut_text(shortcut)}, {"state", state == ShortcutState::Pressed ? "Pressed" : "Released"}});
}

bool GlobalShortcutPlugin::invoke(std::string_view command, Invoke& call) {
  if (command == "is_registered") {
    auto text = call.arg<std::string>("shortcut");
    if (!text) return call.reject(text.error()), true;
    auto sc = parse_shortcut(*text);
    if (!sc) return call.reject(sc.error()), true;
    call.resolve(is_registered(*sc));
    return true;
  }
  if (command != "register" && command != "unregister") return false;
  auto texts = call.arg<std::vector<std::string>>("shortcuts");
  if (!texts) return call.reject(texts.error()), true;
  for (const auto& text : *texts) {
    auto sc = parse_shortcut(text);
    if (!sc) return call.reject(sc.error()), true;
    auto r = command == "register" ? register_for(*sc, call.window_label) : unregister_shortcut(*sc);
    if (!r) return call.reject(r.error()), true;
  }
  call.resolve(nullptr);
  return true;
}

}  // namespace mykestrix::shell::global_shortcut
