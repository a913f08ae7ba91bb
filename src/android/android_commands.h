#pragma once
// The Android-casting commands and the cast state they share.
#include "commands/command_registry.h"

namespace mykestrix::android {

shell::ShellResult register_android_commands(commands::CommandRegistry& registry);

}  // namespace mykestrix::android
