#pragma once
// Turning a helper reply into a command result.
#include <expected>
#include <string>

#include "privileged/protocol/messages.h"

namespace mykestrix::privileged {

// The value of a text reply; an error reply gives "{code}: {message}", any other kind
// "unexpected MyKestrix service response: {debug form}".
std::expected<std::string, std::string> expect_text_response(const PrivilegedResponse& response);
// True for ok, the value of a bool reply; errors as above.
std::expected<bool, std::string> expect_bool_response(const PrivilegedResponse& response);

}  // namespace mykestrix::privileged
