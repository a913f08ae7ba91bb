#pragma once
// Where the headless host takes its queued dialog answers from when it is given no folder.
#include <filesystem>

namespace mykestrix::shell::headless {

// Linux: `<profile>/dialogs/` of the machine profile in use. Windows, which has no profile:
// the folder named by MYKESTRIX_DIALOGS, else none (every dialog answers "cancelled").
std::filesystem::path default_dialog_folder();

}  // namespace mykestrix::shell::headless
