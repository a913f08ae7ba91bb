#pragma once
// Global (system-wide) shortcuts. The core defines them; hosts implement
// GlobalShortcutBackend (headless: a model tests "press"; desktop: keybinder). Presses and
// releases come back through HostEvents::shortcut_event (host.h) on the main thread.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "platform/shell/window.h"

namespace mykestrix::shell {

enum Modifier : std::uint32_t {
  MOD_SHIFT = 1u << 0,
  MOD_CONTROL = 1u << 1,
  MOD_ALT = 1u << 2,
  MOD_SUPER = 1u << 3,
};

// A shortcut: modifiers plus one physical key, named by its W3C key code ("BracketRight",
// "KeyA", "Digit1", "F5", "Space").
struct Shortcut {
  std::uint32_t modifiers = 0;
  std::string code;
  bool operator==(const Shortcut&) const = default;
};

// Reads "Ctrl+Shift+]", "CommandOrControl+Shift+BracketRight", "Alt+F4": modifier names
// (Shift, Ctrl/Control/CommandOrControl/CmdOrCtrl, Alt/Option, Super/Meta/Cmd/Command) in
// any case, then one key (a key code, a letter, a digit or one of "[]\;',./-=`").
std::expected<Shortcut, std::string> parse_shortcut(std::string_view text);
// "Control+Shift+BracketRight": the canonical text of a shortcut.
std::string shortcut_text(const Shortcut& shortcut);

enum class ShortcutState { Pressed, Released };

class GlobalShortcutBackend {
 public:
  virtual ~GlobalShortcutBackend() = default;
  // Fails when the system (another program) holds the shortcut.
  virtual ShellResult register_shortcut(const Shortcut& shortcut) = 0;
  virtual ShellResult unregister_shortcut(const Shortcut& shortcut) = 0;
};

}  // namespace mykestrix::shell
