#pragma once
// The application's resource folder, where the casting tools ship: MYKESTRIX_RESOURCE_DIR
// when the environment sets it (Windows path text or a path of this machine), so a test can
// point the application at a tree of its own; else the product folder of a built tree; else
// the program's own folder.
#include "android/tool_files.h"
#include "platform/shell/app.h"

namespace mykestrix::android {

ResourceDir app_resource_dir(const shell::App& app);

}  // namespace mykestrix::android
