#pragma once
// The ZeVov chat widget's identifier and token, build settings handed to the pages, which
// open the chat connection themselves. The token is never logged.
#include <string>

#include "commands/command_registry.h"
#include "error/app_error.h"

namespace mykestrix::chat {

inline constexpr std::string_view NOT_CONFIGURED_TEXT =
    "ZeVov chat credentials are not configured. Set ZEVOV_WIDGET_ID and ZEVOV_WIDGET_TOKEN in the .env file "
    "of the application's source folder and build the application again.";

struct ChatCredentials {
  std::string widget_id;
  std::string widget_token;
};

AppResult<ChatCredentials> load_chat_credentials();

shell::ShellResult register_chat_commands(commands::CommandRegistry& registry);

}  // namespace mykestrix::chat
