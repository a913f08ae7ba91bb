#pragma once
// The helper's two error replies.
#include <string>
#include <string_view>

#include "privileged/protocol/messages.h"

namespace mykestrix::privileged {

// Error {PRIVILEGED_OPERATION_FAILED, message}.
PrivilegedResponse operation_failed_response(std::string message);

// Error {PRIVILEGED_OPERATION_UNSUPPORTED, "unsupported privileged action: {tag}"}: the
// subscription kind that reaches the handler instead of the server, and the kinds whose
// operations this helper does not carry out.
PrivilegedResponse unsupported_response(std::string_view tag = "subscribe_wmi_events");

}  // namespace mykestrix::privileged
