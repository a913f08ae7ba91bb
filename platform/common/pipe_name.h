#pragma once
// The pipe name as callers give it, with or without its `\\.\pipe\` prefix.
#include <string_view>

namespace mykestrix::platform {

// The pipe name without its `\\.\pipe\` prefix (the prefix matched in any case).
std::string_view bare_pipe_name(std::string_view name);

}  // namespace mykestrix::platform
