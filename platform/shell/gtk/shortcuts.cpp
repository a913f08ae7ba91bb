// Global shortcuts through keybinder, which grabs the key on the X root window. Keybinder
// reports presses only; a release is reported right after its press.
#include <keybinder.h>

#include <map>

#include <fmt/format.h>

#include "platform/shell/gtk/accelerator.h"
#include "platform/shell/gtk/host_impl.h"

namespace mykestrix::shell::gtk {
namespace {

class KeybinderShortcuts final : public GlobalShortcutBackend {
 public:
  explicit KeybinderShortcuts(GtkHost::Impl& host) : host_(host) {
    keybinder_init();
    // Shortcuts name physical keys with their modifiers. "Cooked" matching would read
    // Shift+] as "}" and never match a shortcut on the right-bracket key with Shift.
    keybinder_set_use_cooked_accelerators(FALSE);
  }
  ~KeybinderShortcuts() override {
    for (auto& [accelerator, binding] : bound_) keybinder_unbind(accelerator.c_str(), on_key);
  }
  KeybinderShortcuts(const KeybinderShortcuts&) = delete;
  KeybinderShortcuts& operator=(const KeybinderShortcuts&) = delete;

  ShellResult register_shortcut(const Shortcut& shortcut) override {
    auto accelerator = accelerator_for(shortcut);
    if (!accelerator) return std::unexpected(accelerator.error());
    if (bound_.contains(*accelerator))
      return std::unexpected(fmt::format("{} is already registered", shortcut_text(shortcut)));
    auto [it, inserted] = bound_.emplace(*accelerator, Binding{this, shortcut});
    if (!keybinder_bind(it->first.c_str(), on_key, &it->second)) {
      bound_.erase(it);
      return std::unexpected(fmt::format("{} is held by another program", shortcut_text(shortcut)));
    }
    return {};
  }

  ShellResult unregister_shortcut(const Shortcut& shortcut) override {
    auto accelerator = accelerator_for(shortcut);
    if (!accelerator) return std::unexpected(accelerator.error());
    auto it = bound_.find(*accelerator);
    if (it == bound_.end()) return std::unexpected(fmt::format("{} is not registered", shortcut_text(shortcut)));
    keybinder_unbind(it->first.c_str(), on_key);
    bound_.erase(it);
    return {};
  }

 private:
  struct Binding {
    KeybinderShortcuts* owner;
    Shortcut shortcut;
  };

  static void on_key(const char* /*keystring*/, void* data) {
    auto* binding = static_cast<Binding*>(data);
    HostEvents* events = binding->owner->host_.events;
    if (!events) return;
    events->shortcut_event(binding->shortcut, ShortcutState::Pressed);
    events->shortcut_event(binding->shortcut, ShortcutState::Released);
  }

  GtkHost::Impl& host_;
  std::map<std::string, Binding> bound_;  // node-based: keybinder keeps pointers to the bindings
};

}  // namespace

std::unique_ptr<GlobalShortcutBackend> make_keybinder_shortcuts(GtkHost::Impl& host) {
  return std::make_unique<KeybinderShortcuts>(host);
}

}  // namespace mykestrix::shell::gtk
