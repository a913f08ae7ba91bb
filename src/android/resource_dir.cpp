#include "android/resource_dir.h"

#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace mykestrix::android {

ResourceDir app_resource_dir(const shell::App&) {
  if (auto dir = platform::get_env("MYKESTRIX_RESOURCE_DIR"); dir && !dir->empty()) return platform::to_native(*dir);
#ifdef MYKESTRIX_RESOURCE_DIR
  // A built tree's product folder, laid out as the installed product is.
  return std::filesystem::path(MYKESTRIX_RESOURCE_DIR);
#endif
  const auto exe = platform::current_executable();
  if (exe.empty() || !exe.has_parent_path()) return std::unexpected(std::string("the program's path is unknown"));
  return exe.parent_path();
}

}  // namespace mykestrix::android
