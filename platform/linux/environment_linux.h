#pragma once
// The process environment as NAME=value entries, read under the lock that set_env and
// unset_env take, for building a child's environment.
#include <string>
#include <vector>

namespace mykestrix::platform::detail {

std::vector<std::string> environment_snapshot();

}  // namespace mykestrix::platform::detail
