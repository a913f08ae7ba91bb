#include "platform/shell/plugins/dialog_plugin.h"

#include <map>

#include "platform/shell/invoke.h"

namespace mykestrix::shell::dialog_plugin {
namespace {

template <class T>
ShellResult take(const Invoke& call, std::string_view key, T& out) {
  auto v = call.arg<std::optional<T>>(key);
  if (!v) return std::unexpected(v.error());
  if (*v) out = std::move(**v);
  return {};
}

std::expected<DialogRequest, std::string> read_request(DialogRequest::Kind kind, const Invoke& call) {
  DialogRequest r;
  r.kind = kind;
  const bool file = kind == DialogRequest::Kind::Open || kind == DialogRequest::Kind::Save;
  if (!file) {
    auto message = call.arg<std::string>("message");
    if (!message) return std::unexpected(message.error());
    r.message = *message;
    for (auto result :
         {take(call, "kind", r.level), take(call, "okLabel", r.ok_label), take(call, "cancelLabel", r.cancel_label)})
      if (!result) return std::unexpected(result.error());
    if (r.level != "info" && r.level != "warning" && r.level != "error")
      return std::unexpected(invalid_args_text(call.command, "kind", "expected one of info, warning, error"));
  } else {
    for (auto result : {take(call, "directory", r.directory), take(call, "multiple", r.multiple),
                        take(call, "defaultPath", r.default_path)})
      if (!result) return std::unexpected(result.error());
    auto filters = call.arg<std::optional<std::vector<nlohmann::json>>>("filters");
    if (!filters) return std::unexpected(filters.error());
    for (const auto& f : filters->value_or(std::vector<nlohmann::json>{})) {
      auto fname = read_arg<std::string>(f, call.command, "name");
      if (!fname) return std::unexpected(fname.error());
      auto exts = read_arg<std::vector<std::string>>(f, call.command, "extensions");
      if (!exts) return std::unexpected(exts.error());
      r.filters.push_back(DialogFilter{*fname, *exts});
    }
  }
  if (auto t = take(call, "title", r.title); !t) return std::unexpected(t.error());
  return r;
}

}  // namespace

bool DialogPlugin::invoke(std::string_view command, Invoke& call) {
  static const std::map<std::string_view, DialogRequest::Kind> kinds = {{"message", DialogRequest::Kind::Message},
                                                                        {"ask", DialogRequest::Kind::Ask},
                                                                        {"confirm", DialogRequest::Kind::Confirm},
                                                                        {"open", DialogRequest::Kind::Open},
                                                                        {"save", DialogRequest::Kind::Save}};
  auto kind = kinds.find(command);
  if (kind == kinds.end()) return false;
  auto request = read_request(kind->second, call);
  if (!request) return call.reject(request.error()), true;
  auto answer = call.app.dialogs().show(*request);
  if (!answer) return call.reject(answer.error()), true;
  call.resolve(kind->second == DialogRequest::Kind::Message ? nlohmann::json(nullptr) : std::move(*answer));
  return true;
}

}  // namespace mykestrix::shell::dialog_plugin
