#include "system/registry/registry_values.h"

#include <array>

namespace mykestrix::system {

namespace {

using platform::RegRoot;
using platform::RegValue;

std::string collapse_doubled_backslashes(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    out += path[i];
    if (path[i] == '\\' && i + 1 < path.size() && path[i + 1] == '\\') ++i;
  }
  return out;
}

std::string_view strip_repeated(std::string_view text, std::string_view prefix) {
  while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
  return text;
}

AppResult<void> set_value(std::string_view path, std::string_view name, const RegValue& value) {
  auto parsed = parse_registry_path(path);
  if (!parsed) return std::unexpected(parsed.error());
  const auto registry = platform::Registry::machine();
  // An existing key is only opened: creating rewrites the hive even when nothing changes.
  const platform::RegKeyPath key_path{parsed->hive, parsed->subkey};
  auto key = registry.open(key_path);
  if (!key) key = registry.create(key_path);
  if (!key) {
    return std::unexpected(AppError::owned_message("Failed to create/open registry key '" + parsed->subkey +
                                                   "': " + key.error().display()));
  }
  if (auto set = key->set(name, value); !set) {
    return std::unexpected(
        AppError::owned_message("Failed to set registry value '" + std::string(name) + "': " + set.error().display()));
  }
  return {};
}

}  // namespace

AppResult<ParsedRegistryPath> parse_registry_path(std::string_view path) {
  const std::string text = collapse_doubled_backslashes(path);
  struct Hive {
    RegRoot root;
    std::string_view colon_form;
    std::string_view plain_form;
  };
  static constexpr std::array<Hive, 2> HIVES = {
      {{RegRoot::LocalMachine, "HKLM:\\", "HKLM\\"}, {RegRoot::CurrentUser, "HKCU:\\", "HKCU\\"}}};
  for (const Hive& hive : HIVES) {
    const std::string_view view = text;
    if (!view.starts_with(hive.colon_form) && !view.starts_with(hive.plain_form)) continue;
    return ParsedRegistryPath{hive.root,
                              std::string(strip_repeated(strip_repeated(view, hive.colon_form), hive.plain_form))};
  }
  return std::unexpected(AppError::invalid_input("registry_path", "Invalid registry path: " + text));
}

AppResult<void> set_registry_dword(std::string_view path, std::string_view name, std::uint32_t value) {
  return set_value(path, name, RegValue::dword(value));
}

AppResult<void> set_registry_string(std::string_view path, std::string_view name, std::string_view text) {
  return set_value(path, name, RegValue::sz(text));
}

AppResult<void> delete_registry_value(std::string_view path, std::string_view name) {
  auto parsed = parse_registry_path(path);
  if (!parsed) return std::unexpected(parsed.error());
  auto key = platform::Registry::machine().open({parsed->hive, parsed->subkey});
  if (key) (void)key->delete_value(name);
  return {};
}

AppResult<std::optional<std::uint32_t>> read_registry_dword(std::string_view path, std::string_view name) {
  auto parsed = parse_registry_path(path);
  if (!parsed) return std::unexpected(parsed.error());
  auto key = platform::Registry::machine().open({parsed->hive, parsed->subkey});
  if (!key) return std::optional<std::uint32_t>{};
  auto value = key->query(name);
  if (!value || value->data.size() != 4) return std::optional<std::uint32_t>{};
  if (value->type != platform::RegType::Dword && value->type != platform::RegType::DwordBigEndian) {
    return std::optional<std::uint32_t>{};
  }
  auto number = value->as_dword();
  if (!number) return std::optional<std::uint32_t>{};
  return std::optional<std::uint32_t>{*number};
}

}  // namespace mykestrix::system
