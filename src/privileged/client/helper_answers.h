#pragma once
// How a helper request's failure becomes the page's answer: a PrivilegedError as
// "{code}: {message}", a HelperCallError as its text.
#include <expected>

#include "platform/shell/invoke.h"
#include "privileged/client/reply_checks.h"
#include "privileged/protocol/messages.h"

namespace mykestrix::privileged {

void reject(const shell::Invoke& call, const PrivilegedError& error);
void reject(const shell::Invoke& call, const HelperCallError& error);
// A helper request that answers Text: the text, or the failure (the helper's error, a reply
// of another kind) as its answer text.
void answer_text_reply(const shell::Invoke& call, const std::expected<PrivilegedResponse, PrivilegedError>& reply);

}  // namespace mykestrix::privileged
