// Who besides this user can change a file or folder.
#include "platform/file_security.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/sys_error_linux.h"

namespace mykestrix::platform {

std::expected<bool, SysError> writable_by_other_users(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    const int err = errno;
    const std::uint32_t code = err == ENOENT || err == ENOTDIR ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
    return std::unexpected(SysError{code, path.string() + ": " + std::strerror(err)});
  }
  // The owner can always change the mode, so an owner other than us or root is a writer.
  if (info.st_uid != ::geteuid() && info.st_uid != 0) return true;
  return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

std::expected<void, SysError> create_private_folder(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0700) != 0) {
    if (errno == EEXIST) return std::unexpected(sys_error(ERROR_ALREADY_EXISTS));
    return std::unexpected(sys_error_from_errno(errno));
  }
  // The umask may have taken bits away, never added them; make the mode exact all the same.
  if (::chmod(path.c_str(), 0700) != 0) return std::unexpected(sys_error_from_errno(errno));
  return {};
}

}  // namespace mykestrix::platform
