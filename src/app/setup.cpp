#include "app/setup.h"

#include <fmt/format.h>

#include "app_base/progress_line.h"
#include "app_base/settings_store.h"
#include "downloads/download_manager.h"
#include "platform/log/log.h"
#include "platform/shell/plugins/autostart.h"
#include "platform/shell/plugins/global_shortcut.h"
#include "tray/tray.h"
#include "webview_autofill/webview_autofill.h"

namespace mykestrix::app {

namespace {

// How many request kinds and commands carry a privilege classification.
constexpr int PRIVILEGE_CLASSIFICATIONS = 132;

void apply_autostart(const shell::App& app) {
  auto store = open_settings_store(app);
  if (!store) return;
  auto* autostart = app.plugin_as<shell::autostart::AutostartPlugin>("autostart");
  if (!autostart) return;
  auto wanted = (*store)->get("autoStart");
  const bool off = wanted && wanted->is_boolean() && !wanted->get<bool>();
  (void)(off ? autostart->disable() : autostart->enable());
}

shell::ShellResult register_shortcuts(shell::App& app) {
  if (auto added = app.add_plugin(std::make_unique<shell::global_shortcut::GlobalShortcutPlugin>(on_global_shortcut));
      !added)
    return added;
  auto* plugin = app.plugin_as<shell::global_shortcut::GlobalShortcutPlugin>("global-shortcut");
  if (!plugin) return std::unexpected(std::string("the global-shortcut plugin is not available"));
  if (auto r = plugin->register_shortcut(show_shortcut()); !r) return r;
  return plugin->register_shortcut(hide_shortcut());
}

}  // namespace

shell::Shortcut show_shortcut() { return shell::Shortcut{shell::MOD_CONTROL | shell::MOD_SHIFT, "BracketRight"}; }
shell::Shortcut hide_shortcut() { return shell::Shortcut{shell::MOD_CONTROL | shell::MOD_SHIFT, "BracketLeft"}; }

shell::ShellResult setup_application(shell::App& app, const commands::CommandRegistry& registry,
                                     const ManagerFactory& make_manager) {
  progress_line("Setup started");
  log::info(APP_LOG_TARGET, fmt::format("MyKestrix v{} starting up...", app.context().config.version));
  log::info(APP_LOG_TARGET, fmt::format("Registered {} privilege classifications", PRIVILEGE_CLASSIFICATIONS));
  log::info(APP_LOG_TARGET, "Hardware monitor will be provided by MyKestrix service on demand");

  registry.manage_states(app);
  app.manage(std::make_shared<downloads::DownloadManager>());
  app.manage(make_manager ? make_manager() : std::make_shared<privileged::PrivilegedHelperManager>());

  apply_autostart(app);

  if (auto r = register_shortcuts(app); !r) return r;
  progress_line("Shortcuts registered");

  if (auto r = tray::build_tray(app); !r) return r;

  for (const char* label : {"main", "osd"}) {
    if (auto window = app.get_window(label)) {
      app.run_on_main_thread([window = *window] {
        webview_autofill::disable_webview_autofill(webview_autofill::autofill_profile(window));
      });
    }
  }

  progress_line("Setup complete, starting app...");
  return {};
}

void on_global_shortcut(shell::App& app, const shell::Shortcut& shortcut, shell::ShortcutState state) {
  if (state != shell::ShortcutState::Pressed) return;
  if (shortcut == show_shortcut()) {
    log::info(APP_LOG_TARGET, fmt::format("Showing main window from {}", "global-shortcut"));
    if (auto window = app.get_window("main")) {
      (void)window->show();
      (void)window->set_focus();
    }
  } else if (shortcut == hide_shortcut()) {
    if (auto window = app.get_window("main")) (void)window->hide();
  }
}

}  // namespace mykestrix::app
