#pragma once
// HTTP status codes as texts and log records write them: the number, a blank and the
// standard reason phrase ("404 Not Found"); "<unknown status code>" for a number without one.
#include <optional>
#include <string>
#include <string_view>

namespace mykestrix::net {

std::optional<std::string_view> reason_phrase(long status);
std::string status_text(long status);

}  // namespace mykestrix::net
