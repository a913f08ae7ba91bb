#include "platform/shell/wire.h"

#include <fmt/format.h>

#include "platform/shell/args.h"
#include "platform/json_limit/json_limit.h"

namespace mykestrix::shell {

std::expected<WireCall, std::string> parse_wire_call(std::string_view text) {
  nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded()) return std::unexpected(std::string("message is not JSON"));
  if (!j.is_object()) return std::unexpected(std::string("message is not a JSON object"));
  WireCall call;
  auto id = j.find("id");
  if (id == j.end() || !id->is_number_unsigned())
    return std::unexpected(std::string("message has no non-negative integer id"));
  call.id = id->get<std::uint64_t>();
  auto cmd = j.find("cmd");
  if (cmd == j.end() || !cmd->is_string()) return std::unexpected(std::string("message has no text cmd"));
  call.cmd = cmd->get<std::string>();
  auto args = j.find("args");
  if (args != j.end() && !args->is_null()) {
    if (!args->is_object()) return std::unexpected(std::string("message args is not an object"));
    call.args = std::move(*args);
  }
  return call;
}

std::string write_wire_call(const WireCall& call) {
  nlohmann::json j = {{"id", call.id}, {"cmd", call.cmd}, {"args", call.args}};
  return j.dump();
}

std::optional<std::string> nesting_refusal(const WireCall& call) {
  if (json_limit::within_nesting_limit(call.args)) return std::nullopt;
  // The arguments object is the first level, so each argument may nest one level less.
  for (const auto& [key, value] : call.args.items())
    if (json_limit::nesting_depth(value) >= json_limit::MAX_NESTING_DEPTH)
      return invalid_args_text(call.cmd, key, json_limit::RECURSION_LIMIT_TEXT);
  return fmt::format("invalid args for command `{}`: {}", call.cmd, json_limit::RECURSION_LIMIT_TEXT);
}

namespace {

std::string json_text(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

std::string answer_message(std::uint64_t id, bool ok, const nlohmann::ordered_json& value) {
  return fmt::format("[{},{},{}]", id, ok ? "true" : "false", json_text(value));
}

std::string event_message(std::string_view event, std::uint64_t event_id, const nlohmann::ordered_json& payload) {
  return json_text(nlohmann::ordered_json{{"event", event}, {"id", event_id}, {"payload", payload}});
}

std::string bridge_script(std::string_view post_expression) {
  // Kept small and dependency-free: the page modules in frontend/src/shell/ build on it.
  return fmt::format(R"JS((function () {{
  if (window.__MK_IPC__) return;
  var pending = new Map();
  var listeners = new Map();
  var nextId = 1;
  function post(message) {{ {0}; }}
  var ipc = {{
    invoke: function (cmd, args) {{
      return new Promise(function (resolve, reject) {{
        var id = nextId++;
        pending.set(id, {{ resolve: resolve, reject: reject }});
        try {{
          post(JSON.stringify({{ id: id, cmd: String(cmd), args: args == null ? {{}} : args }}));
        }} catch (e) {{
          pending.delete(id);
          reject(String(e));
        }}
      }});
    }},
    answer: function (id, ok, value) {{
      var p = pending.get(id);
      if (!p) return;
      pending.delete(id);
      if (ok) p.resolve(value); else p.reject(value);
    }},
    listen: function (event, handler) {{
      var set = listeners.get(event);
      if (!set) {{ set = new Set(); listeners.set(event, set); }}
      set.add(handler);
      return function () {{ set.delete(handler); }};
    }},
    listenerCount: function (event) {{
      var set = listeners.get(event);
      return set ? set.size : 0;
    }},
    event: function (message) {{
      var set = listeners.get(message.event);
      if (message.event === 'mk://close-requested' && (!set || set.size === 0)) {{
        ipc.invoke('plugin:window|destroy', {{}});
        return;
      }}
      if (!set) return;
      Array.from(set).forEach(function (handler) {{
        try {{ handler(message); }} catch (e) {{ console.error(e); }}
      }});
    }}
  }};
  Object.defineProperty(window, '__MK_IPC__', {{ value: Object.freeze(ipc), configurable: false, writable: false }});
}})();)JS",
                     post_expression);
}

std::optional<PluginCommand> split_plugin_command(std::string_view name) {
  constexpr std::string_view prefix = "plugin:";
  if (!name.starts_with(prefix)) return std::nullopt;
  std::string_view rest = name.substr(prefix.size());
  auto bar = rest.find('|');
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == rest.size()) return std::nullopt;
  return PluginCommand{rest.substr(0, bar), rest.substr(bar + 1)};
}

}  // namespace mykestrix::shell
