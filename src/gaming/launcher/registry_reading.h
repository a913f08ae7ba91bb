#pragma once
// The registry reading rules the registry-based store scans share.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace mykestrix::gaming {

// HKEY_LOCAL_MACHINE\<path> opened for reading; nullopt when it cannot be opened.
std::optional<platform::RegKey> open_local_machine_key(std::string_view path);

// All subkey names in enumeration order; nullopt when the enumeration fails at any point,
// so a key that fails part-way contributes nothing.
std::optional<std::vector<std::string>> collect_subkey_names(const platform::RegKey& key);

// A string value; a missing value or one that is not a string reads as "".
std::string read_string_value(const platform::RegKey& key, std::string_view name);

}  // namespace mykestrix::gaming
