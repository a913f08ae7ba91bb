#pragma once
// The registry routines of the game tweaks, shared by the application and the helper: key
// paths written "HKLM:\..." or "HKCU:\...", DWORD and string values written with their key
// created when missing, values deleted, and DWORDs read back. Every call works on the
// machine's registry (platform/registry.h) with the calling process's rights.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error/app_error.h"
#include "platform/registry.h"

namespace mykestrix::system {

struct ParsedRegistryPath {
  platform::RegRoot hive = platform::RegRoot::LocalMachine;
  std::string subkey;  // may be empty: the hive's root key
  bool operator==(const ParsedRegistryPath&) const = default;
};

// Doubled backslashes count as one; the prefixes "HKLM:\", "HKLM\", "HKCU:\" and "HKCU\"
// (upper case) name the hive. Anything else is InvalidInput for "registry_path".
AppResult<ParsedRegistryPath> parse_registry_path(std::string_view path);

AppResult<void> set_registry_dword(std::string_view path, std::string_view name, std::uint32_t value);
AppResult<void> set_registry_string(std::string_view path, std::string_view name, std::string_view text);
// A missing key or value is no failure; only a path that does not parse is.
AppResult<void> delete_registry_value(std::string_view path, std::string_view name);
// A REG_DWORD or REG_DWORD_BIG_ENDIAN of exactly 4 bytes; nullopt for a missing key or value,
// another type or another length. Fails only on a path that does not parse.
AppResult<std::optional<std::uint32_t>> read_registry_dword(std::string_view path, std::string_view name);

}  // namespace mykestrix::system
