#include "platform/shell/plugins/notification_plugin.h"

#include <fmt/format.h>

#include "platform/notification.h"
#include "platform/shell/invoke.h"

namespace mykestrix::shell::notification_plugin {
namespace {

namespace pn = platform::notification;

const char* permission_text(pn::Permission p) { return p == pn::Permission::Granted ? "granted" : "denied"; }

// The options the page gives: a title is required, the body may be left out.
std::expected<pn::Notification, std::string> notification_from(const Invoke& call) {
  auto options = call.args.find("options");
  if (options == call.args.end() || !options->is_object())
    return std::unexpected(fmt::format("invalid args `options` for command `{}`: expected an object", call.command));
  auto title = options->find("title");
  if (title == options->end() || !title->is_string())
    return std::unexpected(
        fmt::format("invalid args `options` for command `{}`: `title` must be a text", call.command));
  pn::Notification n;
  n.title = title->get<std::string>();
  if (auto body = options->find("body"); body != options->end() && !body->is_null()) {
    if (!body->is_string())
      return std::unexpected(
          fmt::format("invalid args `options` for command `{}`: `body` must be a text", call.command));
    n.body = body->get<std::string>();
  }
  n.app_name = call.app.context().config.product_name;
  return n;
}

}  // namespace

bool NotificationPlugin::invoke(std::string_view command, Invoke& call) {
  if (command == "is_permission_granted") {
    call.resolve(pn::permission_state() == pn::Permission::Granted);
    return true;
  }
  if (command == "request_permission" || command == "permission_state") {
    call.resolve(permission_text(pn::permission_state()));
    return true;
  }
  if (command == "notify") {
    auto notification = notification_from(call);
    if (!notification) return call.reject(notification.error()), true;
    call.app.runtime().spawn_blocking([call, n = std::move(*notification)] {
      auto shown = pn::show(n);
      if (!shown) {
        call.reject(shown.error().message);
        return;
      }
      call.resolve(nullptr);
    });
    return true;
  }
  return false;
}

}  // namespace mykestrix::shell::notification_plugin
