#pragma once
// Environment variables in UTF-8.

#include <optional>
#include <string>

namespace kxmirror {

// The value of the variable, or none when it is unset.
std::optional<std::string> vl_get_env(const char* name);

}  // namespace kxmirror
