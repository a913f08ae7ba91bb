#include "platform/shell/gtk/accelerator.h"

#include <array>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace mykestrix::shell::gtk {
namespace {

// W3C key codes whose X key name is not derived by a rule below.
constexpr std::array<std::pair<std::string_view, std::string_view>, 40> kNamedKeys{{
    {"Space", "space"},
    {"Enter", "Return"},
    {"NumpadEnter", "KP_Enter"},
    {"Escape", "Escape"},
    {"Tab", "Tab"},
    {"Backspace", "BackSpace"},
    {"Delete", "Delete"},
    {"Insert", "Insert"},
    {"Home", "Home"},
    {"End", "End"},
    {"PageUp", "Page_Up"},
    {"PageDown", "Page_Down"},
    {"ArrowUp", "Up"},
    {"ArrowDown", "Down"},
    {"ArrowLeft", "Left"},
    {"ArrowRight", "Right"},
    {"BracketLeft", "bracketleft"},
    {"BracketRight", "bracketright"},
    {"Backslash", "backslash"},
    {"Semicolon", "semicolon"},
    {"Quote", "apostrophe"},
    {"Comma", "comma"},
    {"Period", "period"},
    {"Slash", "slash"},
    {"Minus", "minus"},
    {"Equal", "equal"},
    {"Backquote", "grave"},
    {"PrintScreen", "Print"},
    {"ScrollLock", "Scroll_Lock"},
    {"Pause", "Pause"},
    {"CapsLock", "Caps_Lock"},
    {"NumLock", "Num_Lock"},
    {"ContextMenu", "Menu"},
    {"NumpadAdd", "KP_Add"},
    {"NumpadSubtract", "KP_Subtract"},
    {"NumpadMultiply", "KP_Multiply"},
    {"NumpadDivide", "KP_Divide"},
    {"NumpadDecimal", "KP_Decimal"},
    {"AudioVolumeUp", "XF86AudioRaiseVolume"},
    {"AudioVolumeDown", "XF86AudioLowerVolume"},
}};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

std::expected<std::string, std::string> key_name(std::string_view code) {
  for (const auto& [w3c, x] : kNamedKeys) {
    if (code == w3c) return std::string(x);
  }
  if (code.size() == 4 && code.substr(0, 3) == "Key" && is_upper(code[3]))
    return std::string(1, static_cast<char>(code[3] - 'A' + 'a'));
  if (code.size() == 6 && code.substr(0, 5) == "Digit" && is_digit(code[5])) return std::string(1, code[5]);
  if (code.size() == 7 && code.substr(0, 6) == "Numpad" && is_digit(code[6])) return fmt::format("KP_{}", code[6]);
  if (code.size() >= 2 && code.size() <= 3 && code[0] == 'F') {
    const std::string_view number = code.substr(1);
    bool digits = true;
    for (char c : number) digits = digits && is_digit(c);
    const int n = digits ? std::stoi(std::string(number)) : 0;
    if (n >= 1 && n <= 24) return std::string(code);
  }
  return std::unexpected(fmt::format("unsupported key {}", code));
}

}  // namespace

std::expected<std::string, std::string> accelerator_for(const Shortcut& shortcut) {
  auto key = key_name(shortcut.code);
  if (!key) return key;
  std::string text;
  if (shortcut.modifiers & MOD_SHIFT) text += "<Shift>";
  if (shortcut.modifiers & MOD_CONTROL) text += "<Ctrl>";
  if (shortcut.modifiers & MOD_ALT) text += "<Alt>";
  if (shortcut.modifiers & MOD_SUPER) text += "<Super>";
  return text + *key;
}

}  // namespace mykestrix::shell::gtk
