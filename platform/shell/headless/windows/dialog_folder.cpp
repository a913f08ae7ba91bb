#include "platform/shell/headless/dialog_folder.h"

#include "platform/environment.h"
#include "platform/windows/wide.h"

namespace mykestrix::shell::headless {

std::filesystem::path default_dialog_folder() {
  auto folder = platform::get_env("MYKESTRIX_DIALOGS");
  if (!folder || folder->empty()) return {};
  return std::filesystem::path(platform::windows::to_wide(*folder));
}

}  // namespace mykestrix::shell::headless
