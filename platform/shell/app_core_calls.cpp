#include "platform/shell/app_core.h"

#include <fmt/format.h>

#include "platform/log/log.h"
#include "platform/shell/invoke.h"
#include "platform/shell/wire.h"

namespace mykestrix::shell::detail {

void AppCore::deliver_answer(const std::string& label, std::uint64_t id, bool ok, nlohmann::ordered_json value) {
  auto task = [self = shared_from_this(), label, id, ok, value = std::move(value)] {
    if (WindowBackend* b = self->backend(label)) b->deliver_answer(id, ok, value);
  };
  if (on_main())
    task();
  else
    post(std::move(task));
}

void AppCore::message(std::string_view label, std::string_view text) {
  auto parsed = parse_wire_call(text);
  if (!parsed) {
    log::warn(IPC_TARGET, fmt::format("message from window {} dropped: {}", label, parsed.error()));
    return;
  }
  // Refused before anything walks the arguments (grants, readers, copies), which all recurse.
  auto too_deep = nesting_refusal(*parsed);
  std::weak_ptr<AppCore> weak = shared_from_this();
  const std::string window(label);
  const std::uint64_t id = parsed->id;
  Invoke call{parsed->cmd, std::move(parsed->args), window, handle(),
              Responder(parsed->cmd, [weak, window, id](bool ok, nlohmann::ordered_json value) {
                if (auto self = weak.lock()) self->deliver_answer(window, id, ok, std::move(value));
              })};
  if (too_deep) {
    call.reject(*too_deep);
    return;
  }
  dispatch(call);
}

void AppCore::dispatch(Invoke& call) {
  try {
    if (auto pc = split_plugin_command(call.command)) {
      AccessDecision decision =
          check_access(context_.grants, scope_vars_, call.window_label, pc->plugin, pc->command, call.args);
      if (decision.access != Access::Allowed) {
        call.reject(decision.message);
        return;
      }
      Plugin* p = plugin(pc->plugin);
      if (!p || !p->invoke(pc->command, call)) call.reject(command_not_found_text(call.command));
      return;
    }
    if (!invoke_handler_ || !invoke_handler_(call)) call.reject(command_not_found_text(call.command));
  } catch (const std::exception& e) {
    call.reject(fmt::format("command {} failed: {}", call.command, e.what()));
  } catch (...) {
    call.reject(fmt::format("command {} failed", call.command));
  }
}

}  // namespace mykestrix::shell::detail
