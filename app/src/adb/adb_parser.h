#pragma once
// Parsers of the adb output the client reads.

#include <optional>
#include <string>
#include <string_view>

#include "adb/adb_device.h"

namespace kxmirror {

// The devices of "adb devices -l", or none when the output has no "List of devices attached".
std::optional<vl_adb_device_list> vl_adb_parse_devices(std::string_view output);

// The address of the first route through an interface whose name begins with "wlan", from the
// output of "ip route", or none.
std::optional<std::string> vl_adb_parse_device_ip(std::string_view output);

}  // namespace kxmirror
