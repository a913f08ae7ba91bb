#include "platform/shell/plugins/window_plugin.h"

#include <functional>
#include <map>

#include "platform/shell/invoke.h"

namespace mykestrix::shell::window_plugin {
namespace {

using Query = std::function<nlohmann::json(const WindowState&)>;

const std::map<std::string_view, Query>& queries() {
  static const std::map<std::string_view, Query> table = {
      {"is_visible", [](const WindowState& s) { return nlohmann::json(s.visible); }},
      {"is_focused", [](const WindowState& s) { return nlohmann::json(s.focused); }},
      {"is_maximized", [](const WindowState& s) { return nlohmann::json(s.maximized); }},
      {"is_minimized", [](const WindowState& s) { return nlohmann::json(s.minimized); }},
      {"is_fullscreen", [](const WindowState& s) { return nlohmann::json(s.fullscreen); }},
      {"is_decorated", [](const WindowState& s) { return nlohmann::json(s.decorated); }},
      {"is_resizable", [](const WindowState& s) { return nlohmann::json(s.resizable); }},
      {"is_maximizable", [](const WindowState& s) { return nlohmann::json(s.maximizable); }},
      {"is_minimizable", [](const WindowState& s) { return nlohmann::json(s.minimizable); }},
      {"is_closable", [](const WindowState& s) { return nlohmann::json(s.closable); }},
      {"is_always_on_top", [](const WindowState& s) { return nlohmann::json(s.always_on_top); }},
      {"is_enabled", [](const WindowState& s) { return nlohmann::json(s.enabled); }},
      {"inner_size",
       [](const WindowState& s) {
         return nlohmann::json{{"width", s.inner_size.width}, {"height", s.inner_size.height}};
       }},
      {"outer_size",
       [](const WindowState& s) {
         return nlohmann::json{{"width", s.outer_size.width}, {"height", s.outer_size.height}};
       }},
      {"inner_position",
       [](const WindowState& s) {
         return nlohmann::json{{"x", s.inner_position.x}, {"y", s.inner_position.y}};
       }},
      {"outer_position",
       [](const WindowState& s) {
         return nlohmann::json{{"x", s.outer_position.x}, {"y", s.outer_position.y}};
       }},
      {"scale_factor", [](const WindowState& s) { return nlohmann::json(s.scale_factor); }},
      {"title", [](const WindowState& s) { return nlohmann::json(s.title); }},
      {"theme", [](const WindowState& s) { return nlohmann::json(s.theme); }},
  };
  return table;
}

using Action = std::function<ShellResult(const Window&, const Invoke&)>;

ShellResult toggle_maximize(const Window& w, const Invoke&) {
  auto s = w.state();
  if (!s) return std::unexpected(s.error());
  return s->maximized ? w.unmaximize() : w.maximize();
}

const std::map<std::string_view, Action>& actions() {
  static const std::map<std::string_view, Action> table = {
      {"show", [](const Window& w, const Invoke&) { return w.show(); }},
      {"hide", [](const Window& w, const Invoke&) { return w.hide(); }},
      {"close", [](const Window& w, const Invoke&) { return w.close(); }},
      {"destroy", [](const Window& w, const Invoke&) { return w.destroy(); }},
      {"set_focus", [](const Window& w, const Invoke&) { return w.set_focus(); }},
      {"minimize", [](const Window& w, const Invoke&) { return w.minimize(); }},
      {"unminimize", [](const Window& w, const Invoke&) { return w.unminimize(); }},
      {"maximize", [](const Window& w, const Invoke&) { return w.maximize(); }},
      {"unmaximize", [](const Window& w, const Invoke&) { return w.unmaximize(); }},
      {"toggle_maximize", toggle_maximize},
      {"internal_toggle_maximize", toggle_maximize},
      {"center", [](const Window& w, const Invoke&) { return w.center(); }},
      {"start_dragging", [](const Window& w, const Invoke&) { return w.start_dragging(); }},
      {"set_fullscreen",
       [](const Window& w, const Invoke& call) -> ShellResult {
         auto on = call.arg<bool>("value");
         if (!on) return std::unexpected(on.error());
         return w.set_fullscreen(*on);
       }},
      {"set_size",
       [](const Window& w, const Invoke& call) -> ShellResult {
         auto v = call.arg<nlohmann::json>("value");
         if (!v) return std::unexpected(v.error());
         auto width = read_arg<std::uint32_t>(*v, call.command, "width");
         if (!width) return std::unexpected(width.error());
         auto height = read_arg<std::uint32_t>(*v, call.command, "height");
         if (!height) return std::unexpected(height.error());
         return w.set_size(Size{*width, *height});
       }},
  };
  return table;
}

}  // namespace

bool WindowPlugin::invoke(std::string_view command, Invoke& call) {
  if (command == "get_all_windows") {
    nlohmann::json labels = nlohmann::json::array();
    for (const auto& w : call.app.windows()) labels.push_back(w.label());
    call.resolve(std::move(labels));
    return true;
  }
  auto query = queries().find(command);
  auto action = actions().find(command);
  if (query == queries().end() && action == actions().end()) return false;
  auto label = call.arg<std::optional<std::string>>("label");
  if (!label) return call.reject(label.error()), true;
  auto window = call.app.get_window(label->value_or(call.window_label));
  if (!window) return call.reject("window not found: " + label->value_or(call.window_label)), true;
  if (query != queries().end()) {
    auto state = window->state();
    if (!state) return call.reject(state.error()), true;
    call.resolve(query->second(*state));
    return true;
  }
  auto r = action->second(*window, call);
  if (r)
    call.resolve(nullptr);
  else
    call.reject(r.error());
  return true;
}

}  // namespace mykestrix::shell::window_plugin
