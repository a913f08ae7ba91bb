#pragma once
// Windows failures as SysError: the code as Windows gives it, the system's text.
#include <cstdint>
#include <string_view>

#include "platform/sys_error.h"

namespace mykestrix::platform::windows {

// GetLastError() of the call that just failed.
SysError last_error();
// The same, with what failed named first: "<context>: <system text>".
SysError last_error(std::string_view context);
// A code a call answered directly (the registry's LSTATUS, for one).
SysError error_from(std::uint32_t code, std::string_view context = {});

}  // namespace mykestrix::platform::windows
