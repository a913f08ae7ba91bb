#include "platform/shell/shortcut.h"

#include <cctype>
#include <map>
#include <vector>

#include <fmt/format.h>

#include "platform/shell/lowercase.h"

namespace mykestrix::shell {
namespace {

std::optional<std::uint32_t> modifier_of(std::string_view name) {
  static const std::map<std::string, std::uint32_t> names = {
      {"shift", MOD_SHIFT},          {"ctrl", MOD_CONTROL},
      {"control", MOD_CONTROL},      {"commandorcontrol", MOD_CONTROL},
      {"cmdorctrl", MOD_CONTROL},    {"commandorctrl", MOD_CONTROL},
      {"cmdorcontrol", MOD_CONTROL}, {"alt", MOD_ALT},
      {"option", MOD_ALT},           {"super", MOD_SUPER},
      {"meta", MOD_SUPER},           {"cmd", MOD_SUPER},
      {"command", MOD_SUPER}};
  auto it = names.find(lowercase(name));
  if (it == names.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> key_code_of(std::string_view key) {
  static const std::map<std::string, std::string> punctuation = {
      {"[", "BracketLeft"}, {"]", "BracketRight"}, {"\\", "Backslash"}, {";", "Semicolon"},
      {"'", "Quote"},       {",", "Comma"},        {".", "Period"},     {"/", "Slash"},
      {"-", "Minus"},       {"=", "Equal"},        {"`", "Backquote"}};
  if (auto it = punctuation.find(std::string(key)); it != punctuation.end()) return it->second;
  if (key.size() == 1 && std::isalpha(static_cast<unsigned char>(key[0])))
    return fmt::format("Key{}", static_cast<char>(std::toupper(static_cast<unsigned char>(key[0]))));
  if (key.size() == 1 && std::isdigit(static_cast<unsigned char>(key[0]))) return fmt::format("Digit{}", key);
  static const std::vector<std::string> codes = {
      "BracketLeft", "BracketRight", "Backslash", "Semicolon", "Quote",      "Comma",      "Period",
      "Slash",       "Minus",        "Equal",     "Backquote", "Space",      "Enter",      "Tab",
      "Escape",      "Backspace",    "Delete",    "Insert",    "Home",       "End",        "PageUp",
      "PageDown",    "ArrowUp",      "ArrowDown", "ArrowLeft", "ArrowRight", "PrintScreen"};
  std::string l = lowercase(key);
  for (const auto& code : codes)
    if (lowercase(code) == l) return code;
  if (l.size() == 4 && l.starts_with("key") && std::isalpha(static_cast<unsigned char>(l[3])))
    return fmt::format("Key{}", static_cast<char>(std::toupper(static_cast<unsigned char>(l[3]))));
  if (l.size() == 6 && l.starts_with("digit") && std::isdigit(static_cast<unsigned char>(l[5])))
    return fmt::format("Digit{}", l[5]);
  if (l.size() >= 2 && l.size() <= 3 && l[0] == 'f') {
    int n = 0;
    for (std::size_t i = 1; i < l.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(l[i]))) return std::nullopt;
      n = n * 10 + (l[i] - '0');
    }
    if (n >= 1 && n <= 24) return fmt::format("F{}", n);
  }
  if (l == "esc") return std::string("Escape");
  if (l == "return") return std::string("Enter");
  if (l == "up" || l == "down" || l == "left" || l == "right") {
    std::string s = l;
    s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return "Arrow" + s;
  }
  return std::nullopt;
}

}  // namespace

std::expected<Shortcut, std::string> parse_shortcut(std::string_view text) {
  Shortcut shortcut;
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // "+" separates the tokens; a "+" key itself is written as "Equal" with Shift.
  while (start <= text.size()) {
    auto plus = text.find('+', start);
    if (plus == std::string_view::npos) plus = text.size();
    std::string_view token = text.substr(start, plus - start);
    while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
    while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
    parts.push_back(token);
    start = plus + 1;
  }
  if (parts.empty() || parts.back().empty()) return std::unexpected(fmt::format("shortcut \"{}\" has no key", text));
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    auto mod = modifier_of(parts[i]);
    if (!mod) return std::unexpected(fmt::format("shortcut \"{}\": unknown modifier \"{}\"", text, parts[i]));
    shortcut.modifiers |= *mod;
  }
  auto code = key_code_of(parts.back());
  if (!code) return std::unexpected(fmt::format("shortcut \"{}\": unknown key \"{}\"", text, parts.back()));
  shortcut.code = *code;
  return shortcut;
}

std::string shortcut_text(const Shortcut& shortcut) {
  std::string out;
  if (shortcut.modifiers & MOD_SUPER) out += "Super+";
  if (shortcut.modifiers & MOD_CONTROL) out += "Control+";
  if (shortcut.modifiers & MOD_ALT) out += "Alt+";
  if (shortcut.modifiers & MOD_SHIFT) out += "Shift+";
  return out + shortcut.code;
}

}  // namespace mykestrix::shell
