// Registry keys and values over the hive file.
#include <algorithm>

#include "platform/elevation.h"
#include "platform/linux/registry_hive.h"
#include "platform/common/registry_text.h"
#include "platform/registry.h"
#include "platform/unicode.h"

namespace mykestrix::platform {
namespace {

SysError absent() { return sys_error(ERROR_FILE_NOT_FOUND); }

// HKEY_LOCAL_MACHINE is the machine's: only an elevated process may change it.
std::expected<void, SysError> check_may_change(RegRoot root) {
  if (root != RegRoot::LocalMachine || process_is_elevated()) return {};
  return std::unexpected(sys_error(ERROR_ACCESS_DENIED));
}

// Names are stored as JSON text, which must be valid UTF-8; a name that is not would be
// changed on the way, so it is refused instead.
bool valid_utf8(std::string_view text) {
  bool lossless = true;
  return utf16_to_utf8(utf8_to_utf16(text), &lossless) == text && lossless;
}

std::expected<void, SysError> check_names(std::string_view subkey, std::string_view value_name = {}) {
  if (valid_utf8(subkey) && valid_utf8(value_name)) return {};
  return std::unexpected(SysError{ERROR_INVALID_PARAMETER, "registry names must be valid UTF-8"});
}

std::string join(std::string_view base, std::string_view subkey) {
  const std::string tail = normalise_subkey(subkey);
  if (base.empty()) return tail;
  if (tail.empty()) return std::string(base);
  return std::string(base) + "\\" + tail;
}

std::expected<void, SysError> set_in(HiveKey& key, std::string_view name, const RegValue& value) {
  auto it = std::find_if(key.values.begin(), key.values.end(),
                         [&](const RegNamedValue& existing) { return same_name(existing.name, name); });
  if (it != key.values.end()) {
    it->value = value;  // keeps its name as first written and its place
  } else {
    key.values.push_back({std::string(name), value});
  }
  return {};
}

std::expected<void, SysError> delete_value_in(Hive& hive, const RegKeyPath& path, std::string_view name) {
  HiveKey* key = hive.find(path.root, path.subkey);
  if (!key) return std::unexpected(absent());
  auto it = std::find_if(key->values.begin(), key->values.end(),
                         [&](const RegNamedValue& existing) { return same_name(existing.name, name); });
  if (it == key->values.end()) return std::unexpected(absent());
  key->values.erase(it);
  return {};
}

std::expected<void, SysError> delete_tree_in(Hive& hive, const RegKeyPath& path) {
  const auto parts = split_subkey(path.subkey);
  if (parts.empty()) {
    // A root itself cannot go; what is in it can (RegDeleteTree on a root handle).
    HiveKey& root = hive.root(path.root);
    root.values.clear();
    root.subkeys.clear();
    return {};
  }
  std::string parent_path;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) parent_path = join(parent_path, parts[i]);
  HiveKey* parent = hive.find(path.root, parent_path);
  if (!parent) return std::unexpected(absent());
  auto it = std::find_if(parent->subkeys.begin(), parent->subkeys.end(),
                         [&](const HiveKey& child) { return same_name(child.name, parts.back()); });
  if (it == parent->subkeys.end()) return std::unexpected(absent());
  parent->subkeys.erase(it);
  return {};
}

std::expected<const HiveKey*, SysError> find_key(Hive& hive, const RegKeyPath& path) {
  const HiveKey* key = hive.find(path.root, path.subkey);
  if (!key) return std::unexpected(absent());
  return key;
}

}  // namespace

// ---- RegKey -----------------------------------------------------------------------------

RegKey::RegKey(std::filesystem::path hive, RegKeyPath path) : hive_(std::move(hive)), path_(std::move(path)) {}

std::expected<std::vector<std::string>, SysError> RegKey::subkeys() const {
  auto hive = read_hive(hive_);
  if (!hive) return std::unexpected(hive.error());
  auto key = find_key(*hive, path_);
  if (!key) return std::unexpected(key.error());
  if (const auto& fault = (*key)->fault; fault.enumerate) return std::unexpected(sys_error(*fault.enumerate));
  std::vector<std::string> names;
  for (const auto& child : (*key)->subkeys) names.push_back(child.name);
  return names;
}

std::expected<std::string, SysError> RegKey::subkey_at(std::size_t index) const {
  auto hive = read_hive(hive_);
  if (!hive) return std::unexpected(hive.error());
  auto key = find_key(*hive, path_);
  if (!key) return std::unexpected(key.error());
  const auto& fault = (*key)->fault;
  if (fault.enumerate && index >= fault.enumerate_after) return std::unexpected(sys_error(*fault.enumerate));
  if (index >= (*key)->subkeys.size()) return std::unexpected(sys_error(ERROR_NO_MORE_ITEMS));
  return (*key)->subkeys[index].name;
}

std::expected<std::vector<RegNamedValue>, SysError> RegKey::values() const {
  auto hive = read_hive(hive_);
  if (!hive) return std::unexpected(hive.error());
  auto key = find_key(*hive, path_);
  if (!key) return std::unexpected(key.error());
  return (*key)->values;
}

std::expected<RegValue, SysError> RegKey::query(std::string_view value_name) const {
  auto hive = read_hive(hive_);
  if (!hive) return std::unexpected(hive.error());
  auto key = find_key(*hive, path_);
  if (!key) return std::unexpected(key.error());
  for (const auto& value : (*key)->values)
    if (same_name(value.name, value_name)) return value.value;
  return std::unexpected(absent());
}

std::expected<void, SysError> RegKey::set(std::string_view value_name, const RegValue& value) const {
  if (auto allowed = check_may_change(path_.root); !allowed) return allowed;
  if (auto checked = check_names({}, value_name); !checked) return checked;
  return change_hive(hive_, [&](Hive& hive) -> std::expected<void, SysError> {
    HiveKey* key = hive.find(path_.root, path_.subkey);
    if (!key) return std::unexpected(absent());
    return set_in(*key, value_name, value);
  });
}

std::expected<void, SysError> RegKey::delete_value(std::string_view value_name) const {
  if (auto allowed = check_may_change(path_.root); !allowed) return allowed;
  return change_hive(hive_, [&](Hive& hive) { return delete_value_in(hive, path_, value_name); });
}

std::expected<RegKey, SysError> RegKey::open(std::string_view subkey) const {
  return Registry(hive_).open(RegKeyPath{path_.root, join(path_.subkey, subkey)});
}

std::expected<RegKey, SysError> RegKey::create(std::string_view subkey) const {
  return Registry(hive_).create(RegKeyPath{path_.root, join(path_.subkey, subkey)});
}

std::expected<void, SysError> RegKey::delete_tree(std::string_view subkey) const {
  return Registry(hive_).delete_tree(RegKeyPath{path_.root, join(path_.subkey, subkey)});
}

// ---- Registry ---------------------------------------------------------------------------

Registry::Registry(std::filesystem::path hive_file) : hive_(std::move(hive_file)) {}

RegKey Registry::root(RegRoot which) const { return RegKey(hive_, RegKeyPath{which, {}}); }

std::expected<RegKey, SysError> Registry::open(const RegKeyPath& path) const {
  auto hive = read_hive(hive_);
  if (!hive) return std::unexpected(hive.error());
  auto key = find_key(*hive, path);
  if (!key) return std::unexpected(key.error());
  if ((*key)->fault.open) return std::unexpected(sys_error(*(*key)->fault.open));
  return RegKey(hive_, RegKeyPath{path.root, normalise_subkey(path.subkey)});
}

std::expected<RegKey, SysError> Registry::create(const RegKeyPath& path) const {
  if (auto allowed = check_may_change(path.root); !allowed) return std::unexpected(allowed.error());
  if (auto checked = check_names(path.subkey); !checked) return std::unexpected(checked.error());
  auto created = change_hive(hive_, [&](Hive& hive) -> std::expected<void, SysError> {
    hive.create(path.root, path.subkey);
    return {};
  });
  if (!created) return std::unexpected(created.error());
  return RegKey(hive_, RegKeyPath{path.root, normalise_subkey(path.subkey)});
}

std::expected<RegValue, SysError> Registry::query(const RegKeyPath& key, std::string_view value_name) const {
  return RegKey(hive_, key).query(value_name);
}

std::expected<void, SysError> Registry::set(const RegKeyPath& key, std::string_view value_name,
                                            const RegValue& value) const {
  if (auto allowed = check_may_change(key.root); !allowed) return allowed;
  if (auto checked = check_names(key.subkey, value_name); !checked) return checked;
  return change_hive(hive_, [&](Hive& hive) { return set_in(hive.create(key.root, key.subkey), value_name, value); });
}

std::expected<void, SysError> Registry::delete_value(const RegKeyPath& key, std::string_view value_name) const {
  if (auto allowed = check_may_change(key.root); !allowed) return allowed;
  return change_hive(hive_, [&](Hive& hive) { return delete_value_in(hive, key, value_name); });
}

std::expected<void, SysError> Registry::delete_tree(const RegKeyPath& key) const {
  if (auto allowed = check_may_change(key.root); !allowed) return allowed;
  return change_hive(hive_, [&](Hive& hive) { return delete_tree_in(hive, key); });
}

}  // namespace mykestrix::platform
