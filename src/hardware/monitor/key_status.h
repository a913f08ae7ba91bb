#pragma once
// The lock-key state the library reports, read from its text.
#include <expected>
#include <string>
#include <string_view>

#include "privileged/protocol/key_status.h"

namespace mykestrix::hardware::monitor {

using privileged::KeyStatusPayload;

// The text stood in for a library without GetKeyStatus.
inline constexpr std::string_view kFallbackKeyStatus = R"({"caps_lock":false,"num_lock":false,"timestamp":""})";

// An object with the three members by name (others ignored, a repeated one an error) or the
// array of the three values in member order. Fails with the JSON reader's message.
std::expected<KeyStatusPayload, std::string> parse_key_status(std::string_view text);

}  // namespace mykestrix::hardware::monitor
