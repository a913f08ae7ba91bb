// Volume space from GetDiskFreeSpaceExW; the system answers every failure with its own code
// (ERROR_PATH_NOT_FOUND for a drive that is not there, ERROR_NOT_READY for an empty one).
#include "platform/windows/win32.h"

#include "platform/volume.h"
#include "platform/windows/sys_error_windows.h"
#include "platform/windows/wide.h"

namespace mykestrix::platform {

std::expected<VolumeSpace, SysError> disk_free_space(std::string_view root) {
  if (root.empty()) return std::unexpected(sys_error(ERROR_PATH_NOT_FOUND));
  ULARGE_INTEGER available{};
  ULARGE_INTEGER total{};
  if (!::GetDiskFreeSpaceExW(windows::to_wide(root).c_str(), &available, &total, nullptr)) {
    return std::unexpected(windows::last_error(std::string(root)));
  }
  return VolumeSpace{available.QuadPart, total.QuadPart};
}

}  // namespace mykestrix::platform
