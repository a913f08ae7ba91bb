#pragma once
// The space of a volume, as GetDiskFreeSpaceExW answers it for a drive root ("C:\").
//
// On this machine a drive is the profile's drives/<letter>/ folder: statvfs of it gives the
// bytes free to the caller (f_bavail) and the total (f_blocks). `<profile>/volumes.json` can
// set a drive's figures or make the call fail:
//   {"e": {"available": 5000, "total": 4000}, "f": {"error": 21}}
#include <cstdint>
#include <expected>
#include <string_view>

#include "platform/sys_error.h"

namespace mykestrix::platform {

struct VolumeSpace {
  std::uint64_t available_to_caller = 0;  // quotas respected
  std::uint64_t total = 0;
};

// `root` is Windows path text naming a drive root. ERROR_PATH_NOT_FOUND when it names none.
std::expected<VolumeSpace, SysError> disk_free_space(std::string_view root);

}  // namespace mykestrix::platform
