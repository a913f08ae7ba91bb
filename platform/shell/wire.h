#pragma once
// The bridge's wire format between a page and the core.
//
// Page -> core: one UTF-8 JSON text per call, handed over raw by the host:
//   {"id": 7, "cmd": "get_system_stats", "args": {"key": "value"}}
//   {"id": 8, "cmd": "plugin:store|get", "args": {"path": "settings.json", "key": "theme"}}
// `id` is a non-negative integer chosen by the page, unique among its pending calls; `args`
// is optional (missing means {}) and must be an object.
//
// Core -> page: a script that the host evaluates in the window's web view. The page side
// of the bridge (bridge_script() below, injected by every host at document start) defines
// `window.__MK_IPC__` with:
//   __MK_IPC__.answer(id, ok, value)    settles call `id`: resolved with `value` when `ok`
//                                       is true, rejected with `value` otherwise
//   __MK_IPC__.event({event, id, payload})  delivers one event to the page's listeners
// and offers the page `__MK_IPC__.invoke(cmd, args) -> Promise` and
// `__MK_IPC__.listen(event, handler) -> unlisten function`. Events are delivered to every
// web view; the page side keeps the listeners.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace mykestrix::shell {

struct WireCall {
  std::uint64_t id = 0;
  std::string cmd;
  nlohmann::json args = nlohmann::json::object();
};

// Reads one message of a page. The error text says what is wrong with the message; the
// core logs it and answers nothing (there is no id to answer to).
std::expected<WireCall, std::string> parse_wire_call(std::string_view text);
std::string write_wire_call(const WireCall& call);

// The answer for a call whose arguments (the object counted) nest deeper than the limit of
// json_limit.h, naming the first argument that does:
//   "invalid args `payload` for command `plugin:event|emit`: recursion limit exceeded"
// nullopt for a call within the limit.
std::optional<std::string> nesting_refusal(const WireCall& call);

// A web-view host reaches the page by calling a function of the page with one string
// argument, named kPageArgument: the message as JSON text. The function bodies are the same
// for every message, so the engine compiles each once; a script written per message is
// compiled once each and its code kept for a while, which a page answered hundreds of times a
// minute pays for in memory.
inline constexpr const char* kPageArgument = "m";
// Settles call `id` in the page; its message is answer_message's.
inline constexpr const char* kAnswerBody =
    "var a=JSON.parse(m);window.__MK_IPC__&&window.__MK_IPC__.answer(a[0],a[1],a[2])";
// Delivers an event to the page; its message is event_message's.
inline constexpr const char* kEventBody = "window.__MK_IPC__&&window.__MK_IPC__.event(JSON.parse(m))";
// [id, ok, value] as JSON text.
std::string answer_message(std::uint64_t id, bool ok, const nlohmann::ordered_json& value);
// {"event", "id", "payload"} as JSON text.
std::string event_message(std::string_view event, std::uint64_t event_id, const nlohmann::ordered_json& payload);

// The page side of the bridge. `post_expression` is the host's JavaScript expression
// that sends one string to the host, with `message` as the string's name, e.g.
// "window.webkit.messageHandlers.mk.postMessage(message)".
std::string bridge_script(std::string_view post_expression);

// A plugin command's wire name "plugin:NAME|CMD" split into its parts; nullopt when the
// name is not a plugin command (the program's own commands).
struct PluginCommand {
  std::string_view plugin;
  std::string_view command;
};
std::optional<PluginCommand> split_plugin_command(std::string_view name);

}  // namespace mykestrix::shell
