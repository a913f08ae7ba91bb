#pragma once
// Windows starts a program by its file name's extension; other systems need a permission bit.
// Code that writes files a program may later be started from (an unpacked installer, for
// instance) marks them here, so the file is runnable exactly when Windows would run it.
#include <expected>
#include <filesystem>

#include "platform/sys_error.h"

namespace mykestrix::platform {

// True for the extensions Windows starts as programs (".exe", ".com"), letter case ignored.
bool has_program_extension(const std::filesystem::path& file);

// Gives a file with a program extension the permission to be run by its owner; other files
// are left as they are. On Windows nothing needs doing.
std::expected<void, SysError> mark_runnable_by_name(const std::filesystem::path& file);

}  // namespace mykestrix::platform
