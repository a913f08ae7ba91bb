// Windows runs a file by its extension alone: there is no permission to give.
#include "platform/runnable_files.h"

namespace mykestrix::platform {

std::expected<void, SysError> mark_runnable_by_name(const std::filesystem::path&) { return {}; }

}  // namespace mykestrix::platform
