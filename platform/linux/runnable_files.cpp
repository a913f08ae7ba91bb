#include "platform/runnable_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/linux/sys_error_linux.h"

namespace mykestrix::platform {

std::expected<void, SysError> mark_runnable_by_name(const std::filesystem::path& file) {
  if (!has_program_extension(file)) return {};
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::unexpected(sys_error_from_errno(errno));
  if (::chmod(file.c_str(), (info.st_mode & 07777) | S_IXUSR) != 0) return std::unexpected(sys_error_from_errno(errno));
  return {};
}

}  // namespace mykestrix::platform
