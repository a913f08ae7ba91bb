#pragma once
// The registry hive file of this machine: a JSON tree read and written whole, under a lock
// file shared by every process of the profile.
#include <array>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace mykestrix::platform {

// A failure a test profile makes a key answer, with a Windows code: opening it, or
// enumerating its subkeys from the index `enumerate_after` on.
struct HiveFault {
  std::optional<std::uint32_t> open;
  std::optional<std::uint32_t> enumerate;
  std::size_t enumerate_after = 0;
};

struct HiveKey {
  std::string name;
  std::vector<RegNamedValue> values;  // creation order
  std::vector<HiveKey> subkeys;       // kept in case-insensitive name order
  HiveFault fault;
};

struct Hive {
  std::array<HiveKey, 4> roots;  // indexed by RegRoot

  HiveKey& root(RegRoot which) { return roots[static_cast<std::size_t>(which)]; }
  // The key at `subkey` below `which`, or null.
  HiveKey* find(RegRoot which, std::string_view subkey);
  // The key at `subkey`, created with its missing parents.
  HiveKey& create(RegRoot which, std::string_view subkey);
};

// Reads the hive under a shared lock. A missing or empty file is an empty hive; a file that
// does not parse is ERROR_BADDB naming the file and the fault.
std::expected<Hive, SysError> read_hive(const std::filesystem::path& file);

// Reads the hive under an exclusive lock, lets `change` edit it and, when it succeeds,
// replaces the file with the result (a temporary file renamed over it, so a crash leaves
// either the old or the new hive). A failed change writes nothing.
std::expected<void, SysError> change_hive(const std::filesystem::path& file,
                                          const std::function<std::expected<void, SysError>(Hive&)>& change);

}  // namespace mykestrix::platform
