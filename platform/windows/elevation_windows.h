#pragma once
// How ShellExecuteExW's failures read as ShellExecuteW's results.
#include <cstdint>

namespace mykestrix::platform::windows {

// The result of 32 or less that ShellExecuteW gives for a failed ShellExecuteExW: `error` is
// its GetLastError(), `inst_app` the hInstApp it left.
std::int32_t shell_execute_result(std::uint32_t error, std::intptr_t inst_app);

}  // namespace mykestrix::platform::windows
