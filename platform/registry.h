#pragma once
// The Windows registry: keys under four roots, typed values that keep their bytes exactly,
// subkeys enumerated in case-insensitive name order and values in creation order. Key and
// value names compare case-insensitively and keep the case they were created with; the
// empty value name is the key's default value. Absent keys and values fail with
// ERROR_FILE_NOT_FOUND (2). Changes under HKEY_LOCAL_MACHINE (a value set or deleted, a key
// created or deleted) from a process that is not elevated (platform/elevation.h) fail with
// ERROR_ACCESS_DENIED (5), as on Windows; reading is open to everyone.
//
// On this machine the registry is one JSON hive file, `<profile>/registry.json`, shared by
// every process of the profile: changes are read-modify-write under an exclusive file lock,
// reads take a shared lock, and a change replaces the file atomically. The file format is
// described in platform/linux/registry.md. A test profile can make a key fail to open or
// fail its enumeration part-way with a Windows code (the "fault" member there).
//
// On Windows the registry is the system's own, in its 64-bit view, and subkeys and values
// come in the order the system keeps them (wine's, for one, keeps values in name order):
// Registry::machine() has no hive file, and a Registry made with one answers
// ERROR_INVALID_PARAMETER to every call rather than change the system's registry.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys_error.h"

namespace mykestrix::platform {

// Windows codes the registry answers besides ERROR_FILE_NOT_FOUND.
inline constexpr std::uint32_t ERROR_BADDB = 1009;             // the hive file is unreadable
inline constexpr std::uint32_t ERROR_UNSUPPORTED_TYPE = 1630;  // value read as the wrong type
inline constexpr std::uint32_t ERROR_INVALID_DATA = 13;        // bytes do not fit the type
inline constexpr std::uint32_t ERROR_NO_MORE_ITEMS = 259;      // enumeration past the last subkey

enum class RegRoot { LocalMachine, CurrentUser, ClassesRoot, Users };

// The value types, numbered as Windows numbers them.
enum class RegType : std::uint32_t {
  Sz = 1,
  ExpandSz = 2,
  Binary = 3,
  Dword = 4,
  DwordBigEndian = 5,
  MultiSz = 7,
  Qword = 11,
};

// "HKEY_LOCAL_MACHINE", … ; the names the hive file uses.
std::string_view root_name(RegRoot root);
// "REG_SZ", "REG_DWORD", … ; nullopt for a number that is not one of the types above.
std::optional<std::string_view> type_name(RegType type);
std::optional<RegType> type_from_name(std::string_view name);

// One value's type and its data bytes exactly as RegQueryValueEx would answer them.
struct RegValue {
  RegType type = RegType::Binary;
  std::vector<std::uint8_t> data;

  // Builders: strings are given as UTF-8 and stored as UTF-16LE with a terminating NUL
  // (REG_MULTI_SZ: each string NUL-terminated, then one more NUL), numbers little-endian
  // (REG_DWORD_BIG_ENDIAN big-endian).
  static RegValue sz(std::string_view text);
  static RegValue expand_sz(std::string_view text);
  static RegValue multi_sz(const std::vector<std::string>& texts);
  static RegValue dword(std::uint32_t value);
  static RegValue dword_big_endian(std::uint32_t value);
  static RegValue qword(std::uint64_t value);
  static RegValue binary(std::vector<std::uint8_t> bytes);

  // Readers. A value of another type is ERROR_UNSUPPORTED_TYPE; data too short for the type
  // is ERROR_INVALID_DATA. as_string reads REG_SZ and REG_EXPAND_SZ (unexpanded) up to the
  // first NUL; as_dword reads both DWORD types.
  std::expected<std::string, SysError> as_string() const;
  std::expected<std::uint32_t, SysError> as_dword() const;
  std::expected<std::uint64_t, SysError> as_qword() const;
  std::expected<std::vector<std::string>, SysError> as_multi_sz() const;

  friend bool operator==(const RegValue&, const RegValue&) = default;
};

struct RegNamedValue {
  std::string name;
  RegValue value;
};

struct RegKeyPath {
  RegRoot root = RegRoot::LocalMachine;
  std::string subkey;  // backslash-separated, no leading or trailing backslash; "" is the root
};

// Parses "HKLM\Software\X", "HKEY_CURRENT_USER\Software", "HKCU" and the like: the root
// names HKEY_LOCAL_MACHINE/HKLM, HKEY_CURRENT_USER/HKCU, HKEY_CLASSES_ROOT/HKCR and
// HKEY_USERS/HKU in any case. Doubled backslashes count as one. Anything else is
// ERROR_INVALID_PARAMETER.
std::expected<RegKeyPath, SysError> parse_key_path(std::string_view text);

class Registry;

// An open key: a root and a path in one hive. It holds no lock; every call reads or changes
// the hive file afresh, so a key deleted by another process answers ERROR_FILE_NOT_FOUND.
class RegKey {
 public:
  const RegKeyPath& path() const { return path_; }

  // Subkey names (as created) in case-insensitive order.
  std::expected<std::vector<std::string>, SysError> subkeys() const;
  // One subkey name by index, as RegEnumKeyEx: ERROR_NO_MORE_ITEMS past the last one.
  std::expected<std::string, SysError> subkey_at(std::size_t index) const;
  // Values in the order they were first created (setting a value again keeps its place).
  std::expected<std::vector<RegNamedValue>, SysError> values() const;
  std::expected<RegValue, SysError> query(std::string_view value_name) const;
  // Creates or replaces the value; a key removed meanwhile (by another process) answers
  // ERROR_FILE_NOT_FOUND.
  std::expected<void, SysError> set(std::string_view value_name, const RegValue& value) const;
  std::expected<void, SysError> delete_value(std::string_view value_name) const;

  std::expected<RegKey, SysError> open(std::string_view subkey) const;
  std::expected<RegKey, SysError> create(std::string_view subkey) const;
  // Deletes the subkey with everything below it (RegDeleteTree).
  std::expected<void, SysError> delete_tree(std::string_view subkey) const;

 private:
  friend class Registry;
  RegKey(std::filesystem::path hive, RegKeyPath path);
  std::filesystem::path hive_;
  RegKeyPath path_;
};

// One hive file. Cheap to copy; holds only the file's path.
class Registry {
 public:
  explicit Registry(std::filesystem::path hive_file);
  // The hive of the machine profile in use: `<machine_root()>/registry.json`.
  static Registry machine();

  const std::filesystem::path& hive_file() const { return hive_; }

  // A root key always exists (an absent or empty hive file is an empty registry).
  RegKey root(RegRoot root) const;
  // RegOpenKeyEx: the key must exist.
  std::expected<RegKey, SysError> open(const RegKeyPath& path) const;
  // RegCreateKeyEx: creates the key and any missing parents; an existing key is opened.
  std::expected<RegKey, SysError> create(const RegKeyPath& path) const;

  // Shortcuts for one value.
  std::expected<RegValue, SysError> query(const RegKeyPath& key, std::string_view value_name) const;
  // Creates the key when missing.
  std::expected<void, SysError> set(const RegKeyPath& key, std::string_view value_name, const RegValue& value) const;
  std::expected<void, SysError> delete_value(const RegKeyPath& key, std::string_view value_name) const;
  std::expected<void, SysError> delete_tree(const RegKeyPath& key) const;

 private:
  std::filesystem::path hive_;
};

}  // namespace mykestrix::platform
