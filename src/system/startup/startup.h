#pragma once
// The programs Windows starts at logon: the Run keys of the user and the machine, with
// Explorer's approval values deciding which are switched off. Changes touch the user's keys
// only.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/app_error.h"
#include "platform/registry.h"

namespace mykestrix::system {

struct StartupEntry {
  std::string name;
  std::string command;
  std::string location;  // "HKCU\...\Run" or "HKLM\...\Run"
  bool enabled = true;
};

struct StartupEntries {
  std::vector<StartupEntry> user;
  std::vector<StartupEntry> machine;
};

// A Run value's data as command text, by its registry type code.
std::string registry_value_text(std::uint32_t type, std::span<const std::uint8_t> data);

// The values of an open Run key in enumeration order, all enabled.
std::vector<StartupEntry> read_run_key(const platform::RegKey& key, std::string_view location);

// Never fails: keys that do not open give empty lists or leave entries enabled.
StartupEntries startup_entries(const platform::Registry& registry);

// A name holding U+0000 is refused (InvalidInput "name") before the registry is opened.
AppResult<void> add_startup_entry(const platform::Registry& registry, const std::string& name,
                                  const std::string& command);
AppResult<void> remove_startup_entry(const platform::Registry& registry, const std::string& name);
AppResult<void> set_startup_enabled(const platform::Registry& registry, const std::string& name, bool enable);

nlohmann::ordered_json to_json(const StartupEntries& entries);

}  // namespace mykestrix::system
