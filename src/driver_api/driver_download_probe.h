#pragma once
// The download probe: what a download link delivers (file name, size, type, whether it is a
// ZIP archive), asked with one HEAD, or a one-byte ranged GET where HEAD is refused. No body
// is read and no key is sent.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "error/app_error.h"

namespace mykestrix::driver_api {

struct DriverDownloadProbe {
  std::optional<std::string> file_name;
  std::optional<std::uint64_t> file_size_bytes;
  std::optional<std::string> content_type;
  bool is_zip = false;
};

// {"fileName", "fileSizeBytes", "contentType", "isZip"}
nlohmann::ordered_json to_json(const DriverDownloadProbe& probe);

AppResult<DriverDownloadProbe> probe_driver_download(std::string_view url);

}  // namespace mykestrix::driver_api
