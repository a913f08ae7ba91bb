#pragma once
// Named mutexes on this machine: the name is a lock file in a machine profile,
// `<profile>/mutexes/<name>.lock` (characters other than letters, digits, '.', '-' and '_'
// written as %XX).
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/named_mutex.h"

namespace mykestrix::platform {

// CreateMutexW(nullptr, FALSE, name) in the profile folder `profile_root`.
std::expected<NamedMutex, SysError> create_named_mutex_in(const std::filesystem::path& profile_root,
                                                          std::string_view name);

// The lock file's name for a mutex name, e.g. "Global%5CMyKestrixServiceSidecar.lock".
std::string mutex_file_name(std::string_view name);

}  // namespace mykestrix::platform
