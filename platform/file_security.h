#pragma once
// Whether a file or folder can be changed by a user other than this process's own one or
// the administrator: the check made before loading code from it.
#include <expected>
#include <filesystem>

#include "platform/sys_error.h"

namespace mykestrix::platform {

// True when the entry (links followed) is owned by another user than this process's user
// or root, or when its mode lets its group or everyone write to it. A missing entry is
// ERROR_FILE_NOT_FOUND.
std::expected<bool, SysError> writable_by_other_users(const std::filesystem::path& path);

// Makes a new folder that only this user and the administrators can enter or change (on
// Windows an access list of administrators and SYSTEM alone; here mode 0700).
// ERROR_ALREADY_EXISTS when something, a link included, is already there.
std::expected<void, SysError> create_private_folder(const std::filesystem::path& path);

}  // namespace mykestrix::platform
