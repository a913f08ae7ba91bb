#pragma once
// The set-up hook: shared states, start at login, the two global shortcuts, the tray and
// the autofill switch. Runs once on the main thread, after the main window exists.
#include <functional>
#include <memory>
#include <string_view>

#include "commands/command_registry.h"
#include "platform/shell/app.h"
#include "platform/shell/shortcut.h"
#include "privileged/client/manager.h"

namespace mykestrix::app {

inline constexpr std::string_view APP_LOG_TARGET = "mykestrix_lib::app";

using ManagerFactory = std::function<std::shared_ptr<privileged::PrivilegedHelperManager>()>;

// Ctrl+Shift+] shows and focuses the main window, Ctrl+Shift+[ hides it.
shell::Shortcut show_shortcut();
shell::Shortcut hide_shortcut();

shell::ShellResult setup_application(shell::App& app, const commands::CommandRegistry& registry,
                                     const ManagerFactory& make_manager);

void on_global_shortcut(shell::App& app, const shell::Shortcut& shortcut, shell::ShortcutState state);

}  // namespace mykestrix::app
