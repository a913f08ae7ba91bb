#pragma once
// The device server's command line: the option record turned into the parameters of a run, and
// the parameters into the adb shell command that starts the server on the device. Every value
// that reaches the device's shell is checked first (vl_server_param_is_safe).

#include <optional>
#include <string>
#include <vector>

#include "server.h"
#include "util/process.h"

namespace kxmirror {

// Where the device server file is pushed on the device.
inline constexpr const char* VL_DEVICE_SERVER_PATH = "/data/local/tmp/kxmirror-server.jar";

// The adb command that runs the device server for the chosen device, word by word; none when
// a value was refused (the refusal is logged).
std::optional<std::vector<std::string>> vl_server_build_command(const vl_server& server);

// Starts the device server through adb, its output shared with ours; VL_PROCESS_NONE on
// failure.
vl_pid vl_server_execute(const vl_server& server);

}  // namespace kxmirror
