#include "platform/shell/headless/dialog_folder.h"

#include "platform/machine.h"

namespace mykestrix::shell::headless {

std::filesystem::path default_dialog_folder() { return platform::machine_root() / "dialogs"; }

}  // namespace mykestrix::shell::headless
