// The registry through the W calls, always in the 64-bit view (KEY_WOW64_64KEY). Every call
// opens its key afresh and closes it again, so a RegKey holds no handle; the system checks
// the access rights (a change under HKEY_LOCAL_MACHINE without elevation answers
// ERROR_ACCESS_DENIED) and orders subkeys and values as it keeps them.
#include "platform/windows/win32.h"

#include <string>
#include <vector>

#include "platform/common/registry_text.h"
#include "platform/registry.h"
#include "platform/windows/sys_error_windows.h"
#include "platform/windows/wide.h"

namespace mykestrix::platform {
namespace {

using windows::from_wide;
using windows::to_wide;

HKEY root_handle(RegRoot root) {
  switch (root) {
    case RegRoot::LocalMachine:
      return HKEY_LOCAL_MACHINE;
    case RegRoot::CurrentUser:
      return HKEY_CURRENT_USER;
    case RegRoot::ClassesRoot:
      return HKEY_CLASSES_ROOT;
    case RegRoot::Users:
      return HKEY_USERS;
  }
  return HKEY_CURRENT_USER;
}

std::string join(std::string_view base, std::string_view subkey) {
  const std::string tail = normalise_subkey(subkey);
  if (base.empty()) return tail;
  if (tail.empty()) return std::string(base);
  return std::string(base) + "\\" + tail;
}

// The registry's codes keep their meaning; the text is the system's.
SysError failure(LSTATUS status) { return windows::error_from(static_cast<std::uint32_t>(status)); }

// An open key handle, closed when it goes.
class OpenKey {
 public:
  OpenKey() = default;
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  ~OpenKey() {
    if (handle_) ::RegCloseKey(handle_);
  }
  HKEY* out() { return &handle_; }
  HKEY get() const { return handle_; }

 private:
  HKEY handle_ = nullptr;
};

// No hive files on Windows: a Registry made with one would otherwise change the system's.
std::expected<void, SysError> check_hive(const std::filesystem::path& hive) {
  if (hive.empty()) return {};
  return std::unexpected(SysError{ERROR_INVALID_PARAMETER, "hive files are not used on Windows: " + hive.string()});
}

std::expected<void, SysError> open_key(const std::filesystem::path& hive, const RegKeyPath& path, REGSAM access,
                                       OpenKey& key) {
  if (auto checked = check_hive(hive); !checked) return checked;
  const LSTATUS status =
      ::RegOpenKeyExW(root_handle(path.root), to_wide(path.subkey).c_str(), 0, access | KEY_WOW64_64KEY, key.out());
  if (status != ERROR_SUCCESS) return std::unexpected(failure(status));
  return {};
}

struct KeySizes {
  DWORD subkeys = 0;
  DWORD longest_subkey = 0;  // characters, without the NUL
  DWORD values = 0;
  DWORD longest_value_name = 0;
  DWORD longest_data = 0;  // bytes
};

std::expected<KeySizes, SysError> sizes_of(const OpenKey& key) {
  KeySizes sizes;
  const LSTATUS status =
      ::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &sizes.subkeys, &sizes.longest_subkey, nullptr,
                         &sizes.values, &sizes.longest_value_name, &sizes.longest_data, nullptr, nullptr);
  if (status != ERROR_SUCCESS) return std::unexpected(failure(status));
  return sizes;
}

// One subkey name by index (RegEnumKeyExW); the buffer grows when a name is longer than the
// key said (another process may add one meanwhile).
std::expected<std::string, SysError> subkey_name(const OpenKey& key, DWORD index, DWORD longest) {
  std::wstring name(static_cast<std::size_t>(longest) + 1, L'\0');
  for (;;) {
    DWORD length = static_cast<DWORD>(name.size());
    const LSTATUS status = ::RegEnumKeyExW(key.get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_MORE_DATA) {
      name.resize(name.size() * 2);
      continue;
    }
    if (status != ERROR_SUCCESS) return std::unexpected(failure(status));
    name.resize(length);
    return from_wide(name);
  }
}

RegValue value_of(DWORD type, std::vector<std::uint8_t> data) {
  return RegValue{static_cast<RegType>(type), std::move(data)};
}

}  // namespace

// ---- RegKey -----------------------------------------------------------------------------

RegKey::RegKey(std::filesystem::path hive, RegKeyPath path) : hive_(std::move(hive)), path_(std::move(path)) {}

std::expected<std::vector<std::string>, SysError> RegKey::subkeys() const {
  OpenKey key;
  if (auto opened = open_key(hive_, path_, KEY_READ, key); !opened) return std::unexpected(opened.error());
  auto sizes = sizes_of(key);
  if (!sizes) return std::unexpected(sizes.error());
  std::vector<std::string> names;
  for (DWORD index = 0;; ++index) {
    auto name = subkey_name(key, index, sizes->longest_subkey);
    if (!name) {
      if (name.error().code == ERROR_NO_MORE_ITEMS) return names;
      return std::unexpected(name.error());
    }
    names.push_back(std::move(*name));
  }
}

std::expected<std::string, SysError> RegKey::subkey_at(std::size_t index) const {
  OpenKey key;
  if (auto opened = open_key(hive_, path_, KEY_READ, key); !opened) return std::unexpected(opened.error());
  if (index > MAXDWORD) return std::unexpected(sys_error(ERROR_NO_MORE_ITEMS));
  auto sizes = sizes_of(key);
  if (!sizes) return std::unexpected(sizes.error());
  return subkey_name(key, static_cast<DWORD>(index), sizes->longest_subkey);
}

std::expected<std::vector<RegNamedValue>, SysError> RegKey::values() const {
  OpenKey key;
  if (auto opened = open_key(hive_, path_, KEY_READ, key); !opened) return std::unexpected(opened.error());
  auto sizes = sizes_of(key);
  if (!sizes) return std::unexpected(sizes.error());
  std::wstring name(static_cast<std::size_t>(sizes->longest_value_name) + 1, L'\0');
  std::vector<std::uint8_t> data(std::max<DWORD>(sizes->longest_data, 1));
  std::vector<RegNamedValue> out;
  for (DWORD index = 0;;) {
    DWORD name_length = static_cast<DWORD>(name.size());
    DWORD data_size = static_cast<DWORD>(data.size());
    DWORD type = 0;
    const LSTATUS status =
        ::RegEnumValueW(key.get(), index, name.data(), &name_length, nullptr, &type, data.data(), &data_size);
    if (status == ERROR_NO_MORE_ITEMS) return out;
    if (status == ERROR_MORE_DATA) {  // a value grew meanwhile: larger buffers, same index
      name.resize(name.size() * 2);
      data.resize(std::max<std::size_t>(data.size() * 2, data_size));
      continue;
    }
    if (status != ERROR_SUCCESS) return std::unexpected(failure(status));
    out.push_back({from_wide(std::wstring_view(name.data(), name_length)),
                   value_of(type, std::vector<std::uint8_t>(data.begin(), data.begin() + data_size))});
    ++index;
  }
}

std::expected<RegValue, SysError> RegKey::query(std::string_view value_name) const {
  OpenKey key;
  if (auto opened = open_key(hive_, path_, KEY_QUERY_VALUE, key); !opened) return std::unexpected(opened.error());
  const std::wstring name = to_wide(value_name);
  std::vector<std::uint8_t> data;
  for (;;) {
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(data.size());
    const LSTATUS status =
        ::RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, data.empty() ? nullptr : data.data(), &size);
    if (status == ERROR_MORE_DATA || (status == ERROR_SUCCESS && data.empty() && size > 0)) {
      data.resize(size);  // the size it needs now; it may grow again before the next call
      continue;
    }
    if (status != ERROR_SUCCESS) return std::unexpected(failure(status));
    data.resize(size);
    return value_of(type, std::move(data));
  }
}

std::expected<void, SysError> RegKey::set(std::string_view value_name, const RegValue& value) const {
  OpenKey key;
  if (auto opened = open_key(hive_, path_, KEY_SET_VALUE, key); !opened) return opened;
  if (value.data.size() > MAXDWORD) return std::unexpected(sys_error(ERROR_INVALID_PARAMETER));
  const LSTATUS status =
      ::RegSetValueExW(key.get(), to_wide(value_name).c_str(), 0, static_cast<DWORD>(value.type),
                       value.data.empty() ? nullptr : value.data.data(), static_cast<DWORD>(value.data.size()));
  if (status != ERROR_SUCCESS) return std::unexpected(failure(status));
  return {};
}

std::expected<void, SysError> RegKey::delete_value(std::string_view value_name) const {
  OpenKey key;
  if (auto opened = open_key(hive_, path_, KEY_SET_VALUE, key); !opened) return opened;
  const LSTATUS status = ::RegDeleteValueW(key.get(), to_wide(value_name).c_str());
  if (status != ERROR_SUCCESS) return std::unexpected(failure(status));
  return {};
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

Registry Registry::machine() { return Registry(std::filesystem::path()); }

RegKey Registry::root(RegRoot which) const { return RegKey(hive_, RegKeyPath{which, {}}); }

std::expected<RegKey, SysError> Registry::open(const RegKeyPath& path) const {
  const RegKeyPath normal{path.root, normalise_subkey(path.subkey)};
  OpenKey key;
  if (auto opened = open_key(hive_, normal, KEY_READ, key); !opened) return std::unexpected(opened.error());
  return RegKey(hive_, normal);
}

std::expected<RegKey, SysError> Registry::create(const RegKeyPath& path) const {
  if (auto checked = check_hive(hive_); !checked) return std::unexpected(checked.error());
  const RegKeyPath normal{path.root, normalise_subkey(path.subkey)};
  OpenKey key;
  const LSTATUS status =
      ::RegCreateKeyExW(root_handle(normal.root), to_wide(normal.subkey).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_WRITE | KEY_WOW64_64KEY, nullptr, key.out(), nullptr);
  if (status != ERROR_SUCCESS) return std::unexpected(failure(status));
  return RegKey(hive_, normal);
}

std::expected<RegValue, SysError> Registry::query(const RegKeyPath& key, std::string_view value_name) const {
  return RegKey(hive_, RegKeyPath{key.root, normalise_subkey(key.subkey)}).query(value_name);
}

std::expected<void, SysError> Registry::set(const RegKeyPath& key, std::string_view value_name,
                                            const RegValue& value) const {
  auto created = create(key);
  if (!created) return std::unexpected(created.error());
  return created->set(value_name, value);
}

std::expected<void, SysError> Registry::delete_value(const RegKeyPath& key, std::string_view value_name) const {
  return RegKey(hive_, RegKeyPath{key.root, normalise_subkey(key.subkey)}).delete_value(value_name);
}

std::expected<void, SysError> Registry::delete_tree(const RegKeyPath& key) const {
  const RegKeyPath normal{key.root, normalise_subkey(key.subkey)};
  OpenKey opened;
  if (auto found = open_key(hive_, normal, DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE, opened);
      !found) {
    return found;
  }
  // What is below the key goes first; a root itself cannot go, only what is in it.
  LSTATUS status = ::RegDeleteTreeW(opened.get(), nullptr);
  if (status == ERROR_SUCCESS && !normal.subkey.empty()) {
    status = ::RegDeleteKeyExW(root_handle(normal.root), to_wide(normal.subkey).c_str(), KEY_WOW64_64KEY, 0);
  }
  if (status != ERROR_SUCCESS) return std::unexpected(failure(status));
  return {};
}

}  // namespace mykestrix::platform
