#include "commands/answer.h"

namespace mykestrix::commands {

nlohmann::ordered_json to_answer(const nlohmann::ordered_json& value) { return value; }

void answer(const shell::Invoke& call, const AppResult<nlohmann::json>& result) {
  if (result)
    call.resolve(*result);
  else
    call.reject(result.error().to_string());
}

void answer(const shell::Invoke& call, const std::expected<nlohmann::json, std::string>& result) {
  if (result)
    call.resolve(*result);
  else
    call.reject(result.error());
}

void reject(const shell::Invoke& call, const privileged::PrivilegedError& error) { call.reject(error.to_string()); }

void reject(const shell::Invoke& call, const privileged::HelperCallError& error) { call.reject(error.to_string()); }

void answer_text_reply(const shell::Invoke& call,
                       const std::expected<privileged::PrivilegedResponse, privileged::PrivilegedError>& reply) {
  if (!reply) {
    reject(call, reply.error());
    return;
  }
  auto text = privileged::expect_text_response(*reply);
  if (!text) {
    reject(call, text.error());
    return;
  }
  call.resolve(*text);
}

}  // namespace mykestrix::commands
