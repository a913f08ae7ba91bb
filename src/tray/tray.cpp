#include "tray/tray.h"

#include <fmt/format.h>

#include "app_base/progress_line.h"
#include "app_base/settings_keys.h"
#include "app_base/settings_store.h"
#include "events/event_table.h"
#include "platform/log/log.h"
#include "privileged/client/manager.h"

namespace mykestrix::tray {

std::vector<shell::MenuItem> tray_menu() {
  // Made in the order quit, hide, show, toggle; shown in the order below.
  shell::MenuItem quit{"quit", "Quit"};
  shell::MenuItem hide{"hide", "Hide Window (Ctrl+Shift+[)"};
  shell::MenuItem show{"show", "Show Window (Ctrl+Shift+])"};
  shell::MenuItem toggle{"toggle_osd", "Enable/Disable OSD"};
  shell::MenuItem separator;
  separator.separator = true;
  return {show, hide, toggle, separator, quit};
}

shell::ShellResult build_tray(const shell::App& app) {
  app::progress_line("Setting up tray icon...");
  log::info(TRAY_LOG_TARGET, "Setting up tray icon and menu...");
  shell::TrayConfig config;
  config.id = std::string(TRAY_ID);
  config.icon = app.context().default_window_icon;
  config.tooltip = "MyKestrix - Starting";
  config.menu = tray_menu();
  config.menu_on_left_click = false;
  auto icon = app.create_tray(config, on_tray_icon_event, on_tray_menu_event);
  if (!icon) return {};
  app::progress_line("Tray icon created");
  log::info(TRAY_LOG_TARGET, "Tray icon created successfully, setup complete");
  return {};
}

void show_main_window(const shell::App& app, std::string_view reason) {
  log::info(TRAY_LOG_TARGET, fmt::format("Showing main window from tray {}", reason));
  if (auto window = app.get_window("main")) {
    (void)window->show();
    (void)window->set_focus();
  }
}

void on_tray_icon_event(const shell::App& app, const shell::TrayIconEvent& event) {
  if (event.kind != shell::TrayIconEvent::Kind::Click || event.button != shell::MouseButton::Left ||
      event.state != shell::MouseButtonState::Up)
    return;
  auto window = app.get_window("main");
  if (!window) return;
  auto state = window->state();
  if (state && state->visible)
    (void)window->hide();
  else
    show_main_window(app, "click");
}

namespace {

void toggle_osd(const shell::App& app) {
  auto store = app::open_settings_store(app);
  if (!store) {
    log::error(TRAY_LOG_TARGET, fmt::format("Failed to open settings store: {}", store.error()));
    return;
  }
  auto current = (*store)->get(app::OSD_ENABLED.key);
  const bool enabled = current && current->is_boolean() ? !current->get<bool>() : true;
  (*store)->set(app::OSD_ENABLED.key, enabled);
  (void)(*store)->save();
  app.emit(events::OSD_TOGGLED.name, enabled);
}

void quit(const shell::App& app) {
  if (auto manager = app.try_state<privileged::PrivilegedHelperManager>()) {
    auto status = manager->shutdown();
    log::info(TRAY_LOG_TARGET, fmt::format("MyKestrix service shutdown requested on tray-quit: {}",
                                           privileged::state_debug_name(status.status)));
  }
  app.exit(0);
}

}  // namespace

void on_tray_menu_event(const shell::App& app, const std::string& item_id) {
  if (item_id == "quit") {
    quit(app);
  } else if (item_id == "hide") {
    if (auto window = app.get_window("main")) (void)window->hide();
  } else if (item_id == "show") {
    show_main_window(app, "menu");
  } else if (item_id == "toggle_osd") {
    toggle_osd(app);
  }
}

}  // namespace mykestrix::tray
