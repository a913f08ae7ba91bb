#include "platform/shell/plugins/prevent_default.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/shell/invoke.h"

namespace mykestrix::shell::prevent_default {

std::vector<BlockedKey> blocked_keys(std::uint32_t groups) {
  std::vector<BlockedKey> keys;
  auto add = [&](std::uint32_t group, std::initializer_list<BlockedKey> list) {
    if (groups & group) keys.insert(keys.end(), list);
  };
  add(FIND, {{"F3"}, {"f", true}, {"g", true}, {"g", true, true}});
  add(CARET_BROWSING, {{"F7"}});
  add(DEV_TOOLS, {{"i", true, true}});
  add(DOWNLOADS, {{"j", true}});
  add(FOCUS_MOVE, {{"Tab", false, true}});
  add(RELOAD, {{"F5"}, {"F5", true}, {"F5", false, true}, {"r", true}, {"r", true, true}});
  add(VIEW_SOURCE, {{"u", true}});
  add(OPEN, {{"o", true}});
  add(PRINT, {{"p", true}, {"p", true, true}});
  return keys;
}

std::string prevent_script(std::uint32_t groups) {
  nlohmann::json keys = nlohmann::json::array();
  for (const auto& k : blocked_keys(groups))
    keys.push_back({{"key", k.key}, {"ctrl", k.ctrl}, {"shift", k.shift}, {"alt", k.alt}});
  // Letters compare without case: with Shift held the browser reports "I", not "i".
  return fmt::format(R"JS((function () {{
  var keys = {0};
  window.addEventListener('keydown', function (e) {{
    var key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
    for (var i = 0; i < keys.length; i++) {{
      var k = keys[i];
      if (k.key === key && k.ctrl === (e.ctrlKey || e.metaKey) && k.shift === e.shiftKey && k.alt === e.altKey) {{
        e.preventDefault();
        return;
      }}
    }}
  }}, true);
  {1}
}})();)JS",
                     keys.dump(),
                     (groups & CONTEXT_MENU)
                         ? "window.addEventListener('contextmenu', function (e) { e.preventDefault(); }, true);"
                         : "");
}

bool PreventDefaultPlugin::invoke(std::string_view, Invoke&) { return false; }

std::vector<std::string> PreventDefaultPlugin::page_scripts() const { return {prevent_script(groups_)}; }

}  // namespace mykestrix::shell::prevent_default
