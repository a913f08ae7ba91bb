#pragma once
// The global-shortcut plugin ("global-shortcut"): system-wide shortcuts through the host's
// GlobalShortcutBackend. The back end registers shortcuts with a handler; pages may too:
//   plugin:global-shortcut|register {shortcuts: ["Ctrl+Shift+K", ...]} -> null
//   |unregister {shortcuts: [...]} -> null;  |is_registered {shortcut} -> bool
// A page's shortcut sends the event "mk://global-shortcut" {shortcut, state: "Pressed" |
// "Released"} to the window that registered it.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/shell/plugin.h"
#include "platform/shell/shortcut.h"

namespace mykestrix::shell::global_shortcut {

using Handler = std::function<void(App&, const Shortcut&, ShortcutState)>;

class GlobalShortcutPlugin final : public Plugin {
 public:
  explicit GlobalShortcutPlugin(Handler handler = {});
  std::string_view name() const override { return "global-shortcut"; }
  ShellResult setup(App& app) override;
  bool invoke(std::string_view command, Invoke& call) override;

  // Main thread. Fails when the shortcut is registered already or the system holds it.
  ShellResult register_shortcut(const Shortcut& shortcut);
  ShellResult unregister_shortcut(const Shortcut& shortcut);
  bool is_registered(const Shortcut& shortcut) const;
  // Called by the core for every press and release the host reports.
  void deliver(App& app, const Shortcut& shortcut, ShortcutState state);

 private:
  ShellResult register_for(const Shortcut& shortcut, const std::string& window);
  Handler handler_;
  GlobalShortcutBackend* backend_ = nullptr;  // the host's; it outlives the application
  mutable std::mutex mutex_;
  // shortcut text -> the window that registered it (empty for the back end)
  std::map<std::string, std::string> registered_;
};

}  // namespace mykestrix::shell::global_shortcut
