#pragma once
// Linux errno values as the Windows error codes portable code tests for.
#include "platform/sys_error.h"

namespace mykestrix::platform {

// ENOENT -> ERROR_FILE_NOT_FOUND, ENOTDIR -> ERROR_PATH_NOT_FOUND, EACCES/EPERM ->
// ERROR_ACCESS_DENIED, EEXIST -> ERROR_ALREADY_EXISTS, EPIPE -> ERROR_BROKEN_PIPE, ...;
// anything else is ERROR_GEN_FAILURE with the Linux text added to the message.
std::uint32_t windows_code_from_errno(int err);
SysError sys_error_from_errno(int err);

}  // namespace mykestrix::platform
