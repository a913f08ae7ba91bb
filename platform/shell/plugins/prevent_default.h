#pragma once
// The prevent-default plugin ("prevent-default"): stops the web view's own reactions to
// browser keys and the context menu, by a script every page gets at document start.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/shell/plugin.h"

namespace mykestrix::shell::prevent_default {

enum Group : std::uint32_t {
  FIND = 1u << 0,            // F3, Ctrl+F, Ctrl+G, Ctrl+Shift+G
  CARET_BROWSING = 1u << 1,  // F7
  DEV_TOOLS = 1u << 2,       // Ctrl+Shift+I
  DOWNLOADS = 1u << 3,       // Ctrl+J
  FOCUS_MOVE = 1u << 4,      // Shift+Tab
  RELOAD = 1u << 5,          // F5, Ctrl+F5, Shift+F5, Ctrl+R, Ctrl+Shift+R
  VIEW_SOURCE = 1u << 6,     // Ctrl+U
  OPEN = 1u << 7,            // Ctrl+O
  PRINT = 1u << 8,           // Ctrl+P, Ctrl+Shift+P
  CONTEXT_MENU = 1u << 9,    // the browser's context menu
  ALL = (1u << 10) - 1,
};

// One key the script stops: a KeyboardEvent.key value and the modifiers that must be held
// exactly (ctrl, shift, alt).
struct BlockedKey {
  std::string key;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
};

std::vector<BlockedKey> blocked_keys(std::uint32_t groups);
std::string prevent_script(std::uint32_t groups);

class PreventDefaultPlugin final : public Plugin {
 public:
  explicit PreventDefaultPlugin(std::uint32_t groups = ALL) : groups_(groups) {}
  std::string_view name() const override { return "prevent-default"; }
  bool invoke(std::string_view command, Invoke& call) override;
  std::vector<std::string> page_scripts() const override;
  std::uint32_t groups() const { return groups_; }

 private:
  std::uint32_t groups_;
};

}  // namespace mykestrix::shell::prevent_default
