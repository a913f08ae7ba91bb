#include "system/startup/startup.h"

#include <fmt/format.h>

#include "json/utf8.h"
#include "platform/unicode.h"

namespace mykestrix::system {

namespace {

constexpr std::string_view RUN_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr std::string_view APPROVAL_KEY =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
constexpr std::string_view USER_LOCATION = "HKCU\\...\\Run";
constexpr std::string_view MACHINE_LOCATION = "HKLM\\...\\Run";

platform::RegKeyPath key(platform::RegRoot root, std::string_view subkey) { return {root, std::string(subkey)}; }

// UTF-16LE (an odd last byte ignored, unpaired surrogates as U+FFFD) without trailing NULs.
std::string utf16_text(std::span<const std::uint8_t> data) {
  auto units = platform::utf16_units(data);
  while (!units.empty() && units.back() == 0) units.pop_back();
  return platform::utf16_to_utf8(units);
}

std::string byte_list(std::span<const std::uint8_t> data) {
  std::string out = "[";
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (i) out += ", ";
    out += std::to_string(data[i]);
  }
  return out + "]";
}

bool marks_disabled(const platform::RegValue& value) {
  return !value.data.empty() && (value.data[0] == 0x03 || value.data[0] == 0x07);
}

void apply_approvals(const platform::Registry& registry, platform::RegRoot root, std::vector<StartupEntry>& entries) {
  if (entries.empty()) return;
  auto approvals = registry.open(key(root, APPROVAL_KEY));
  if (!approvals) return;
  auto values = approvals->values();
  if (!values) return;
  for (const auto& value : *values) {
    if (!marks_disabled(value.value)) continue;
    // Exact, case-sensitive: Explorer ties an approval to the Run value of the same spelling.
    auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == value.name; });
    if (it != entries.end()) it->enabled = false;
  }
}

std::vector<StartupEntry> list_root(const platform::Registry& registry, platform::RegRoot root,
                                    std::string_view location) {
  std::vector<StartupEntry> entries;
  if (auto run = registry.open(key(root, RUN_KEY))) entries = read_run_key(*run, location);
  apply_approvals(registry, root, entries);
  return entries;
}

platform::RegValue approval_value(std::uint8_t first) {
  std::vector<std::uint8_t> bytes(12, 0);
  bytes[0] = first;
  return platform::RegValue::binary(std::move(bytes));
}

AppError io_error(const char* context, const platform::SysError& error) {
  return AppError::io(context, ErrorSource::os(error));
}

// The registry's value names end at U+0000: "a\0b" would write, remove or switch the value
// "a". The empty name stays allowed: it is the key's default value.
AppResult<void> check_name(const std::string& name) {
  if (name.find('\0') != std::string::npos)
    return std::unexpected(AppError::invalid_input("name", "a startup entry name cannot contain U+0000"));
  return {};
}

}  // namespace

std::string registry_value_text(std::uint32_t type, std::span<const std::uint8_t> data) {
  switch (type) {
    case 1:  // REG_SZ
    case 2:  // REG_EXPAND_SZ, left unexpanded
      return utf16_text(data);
    case 7: {  // REG_MULTI_SZ
      std::string text = utf16_text(data);
      for (auto& c : text)
        if (c == '\0') c = '\n';
      return text;
    }
    case 4:  // REG_DWORD
      if (data.size() == 4)
        return std::to_string(static_cast<std::uint32_t>(data[0]) | (static_cast<std::uint32_t>(data[1]) << 8) |
                              (static_cast<std::uint32_t>(data[2]) << 16) |
                              (static_cast<std::uint32_t>(data[3]) << 24));
      break;
    case 11:  // REG_QWORD
      if (data.size() == 8) {
        std::uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = (v << 8) | data[static_cast<std::size_t>(i)];
        return std::to_string(v);
      }
      break;
    default:
      break;
  }
  // Other types, and numbers of the wrong size, as their bytes.
  return byte_list(data);
}

std::vector<StartupEntry> read_run_key(const platform::RegKey& run, std::string_view location) {
  std::vector<StartupEntry> entries;
  auto values = run.values();
  if (!values) return entries;
  for (const auto& value : *values) {
    const auto type = static_cast<std::uint32_t>(value.value.type);
    if (type >= 12 || !json::is_valid_utf8(value.name)) continue;
    entries.push_back({value.name, registry_value_text(type, value.value.data), std::string(location), true});
  }
  return entries;
}

StartupEntries startup_entries(const platform::Registry& registry) {
  return {list_root(registry, platform::RegRoot::CurrentUser, USER_LOCATION),
          list_root(registry, platform::RegRoot::LocalMachine, MACHINE_LOCATION)};
}

AppResult<void> add_startup_entry(const platform::Registry& registry, const std::string& name,
                                  const std::string& command) {
  if (auto checked = check_name(name); !checked) return checked;
  auto run = registry.open(key(platform::RegRoot::CurrentUser, RUN_KEY));
  if (!run) return std::unexpected(io_error("Failed to open Run key", run.error()));
  if (auto set = run->set(name, platform::RegValue::sz(command)); !set)
    return std::unexpected(io_error("Failed to add startup entry", set.error()));
  // Without Explorer's approval key there is nothing to mark; the entry runs all the same.
  if (auto approvals = registry.open(key(platform::RegRoot::CurrentUser, APPROVAL_KEY)))
    (void)approvals->set(name, approval_value(0x02));
  return {};
}

AppResult<void> remove_startup_entry(const platform::Registry& registry, const std::string& name) {
  if (auto checked = check_name(name); !checked) return checked;
  auto run = registry.open(key(platform::RegRoot::CurrentUser, RUN_KEY));
  if (!run) return std::unexpected(io_error("Failed to open Run key", run.error()));
  if (auto removed = run->delete_value(name); !removed)
    return std::unexpected(io_error("Failed to remove startup entry", removed.error()));
  if (auto approvals = registry.open(key(platform::RegRoot::CurrentUser, APPROVAL_KEY)))
    (void)approvals->delete_value(name);
  return {};
}

AppResult<void> set_startup_enabled(const platform::Registry& registry, const std::string& name, bool enable) {
  if (auto checked = check_name(name); !checked) return checked;
  auto approvals = registry.open(key(platform::RegRoot::CurrentUser, APPROVAL_KEY));
  if (!approvals) return std::unexpected(io_error("Failed to open StartupApproved key", approvals.error()));
  if (auto set = approvals->set(name, approval_value(enable ? 0x02 : 0x03)); !set)
    return std::unexpected(io_error("Failed to set startup state", set.error()));
  return {};
}

nlohmann::ordered_json to_json(const StartupEntries& entries) {
  auto list = [](const std::vector<StartupEntry>& from) {
    auto out = nlohmann::ordered_json::array();
    for (const auto& e : from)
      out.push_back({{"name", e.name}, {"command", e.command}, {"location", e.location}, {"enabled", e.enabled}});
    return out;
  };
  return {{"user", list(entries.user)}, {"machine", list(entries.machine)}};
}

}  // namespace mykestrix::system
