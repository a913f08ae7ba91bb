#include "privileged/client/helper_answers.h"

namespace mykestrix::privileged {

void reject(const shell::Invoke& call, const PrivilegedError& error) { call.reject(error.to_string()); }

void reject(const shell::Invoke& call, const HelperCallError& error) { call.reject(error.to_string()); }

void answer_text_reply(const shell::Invoke& call, const std::expected<PrivilegedResponse, PrivilegedError>& reply) {
  if (!reply) {
    reject(call, reply.error());
    return;
  }
  auto text = expect_text_response(*reply);
  if (!text) {
    reject(call, text.error());
    return;
  }
  call.resolve(*text);
}

}  // namespace mykestrix::privileged
