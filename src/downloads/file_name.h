#pragma once
// The file name a download is saved under: the last path component of the caller's name
// ("\" and "/" both separate; a drive is dropped), refused when it cannot name a file in a
// Windows folder (empty, "." or "..", a character Windows forbids, a device name such as CON
// or COM1, a trailing dot or blank), so a download can only land in the Drivers folder.
#include <string>
#include <string_view>

#include "error/app_error.h"

namespace mykestrix::downloads {

AppResult<std::string> download_file_name(std::string_view file_name);

}  // namespace mykestrix::downloads
