#pragma once
// Where a service setting can be replaced at run time (tests point the clients at a local
// server this way): one implementation per system, picked by the build.
#include <optional>
#include <string>
#include <string_view>

namespace mykestrix::net::detail {

// The replacement of the setting, if one is given.
std::optional<std::string> service_override(std::string_view key);

}  // namespace mykestrix::net::detail
