#include "chat/chat_commands.h"

#include "net/service_settings.h"
#include "text/unicode.h"

namespace mykestrix::chat {
namespace {

void get_zevov_chat_credentials(shell::Invoke& call) {
  auto credentials = load_chat_credentials();
  if (!credentials) {
    call.reject(credentials.error().to_string());
    return;
  }
  call.resolve(
      nlohmann::ordered_json{{"widgetId", credentials->widget_id}, {"widgetToken", credentials->widget_token}});
}

}  // namespace

AppResult<ChatCredentials> load_chat_credentials() {
  const std::string id = net::service_setting("ZEVOV_WIDGET_ID");
  const std::string token = net::service_setting("ZEVOV_WIDGET_TOKEN");
  const std::string_view trimmed_id = text::trim(id);
  const std::string_view trimmed_token = text::trim(token);
  if (trimmed_id.empty() || trimmed_token.empty())
    return std::unexpected(AppError::message(std::string(NOT_CONFIGURED_TEXT)));
  return ChatCredentials{std::string(trimmed_id), std::string(trimmed_token)};
}

shell::ShellResult register_chat_commands(commands::CommandRegistry& registry) {
  const commands::CommandEntry table[] = {
      {"get_zevov_chat_credentials", commands::Mode::Async, get_zevov_chat_credentials},
  };
  return registry.add(table);
}

}  // namespace mykestrix::chat
