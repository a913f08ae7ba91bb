#pragma once
// The JSON text of the request and reply lines, without their line feed.
// Writing: compact, keys in a fixed order (envelope: token, request; request: type, then the
// kind's fields; reply: type, then value, or code and message).
// Reading: keys in any order, unknown keys skipped, the strict types and serde-style messages of
// json/error.h, the array forms accepted, nesting limited to 127 levels (values of unknown
// envelope keys excepted). A reader that fails yields nothing.
#include <expected>
#include <string>
#include <string_view>

#include "json/error.h"
#include "privileged/protocol/messages.h"

namespace mykestrix::privileged {

std::string serialize_privileged_envelope(std::string_view token, const PrivilegedRequest& request);
std::string serialize_privileged_request(const PrivilegedRequest& request);
std::string serialize_privileged_response(const PrivilegedResponse& response);

std::expected<PrivilegedEnvelope, json::Error> deserialize_privileged_envelope(std::string_view text);
std::expected<PrivilegedResponse, json::Error> deserialize_privileged_response(std::string_view text);

}  // namespace mykestrix::privileged
