#pragma once
// The application's resource folder, where the casting tools ship: the program's own
// folder, or MYKESTRIX_RESOURCE_DIR when it is set (Windows path text or a path of this
// machine), so a test can point the application at a tree of its own.
#include "android/tool_files.h"
#include "platform/shell/app.h"

namespace mykestrix::android {

ResourceDir app_resource_dir(const shell::App& app);

}  // namespace mykestrix::android
