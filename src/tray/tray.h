#pragma once
// The tray icon "main-tray" with its menu (show, hide, toggle OSD, quit) and its handlers
// (its command set_tray_tooltip: tray_commands.h). Handlers run on the main thread.
#include <string>
#include <string_view>

#include "platform/shell/app.h"

namespace mykestrix::tray {

inline constexpr std::string_view TRAY_ID = "main-tray";
inline constexpr std::string_view TRAY_LOG_TARGET = "mykestrix_lib::tray";

// The menu in display order.
std::vector<shell::MenuItem> tray_menu();

// Builds the icon (set-up). A tray the host cannot show is not an error: the set-up goes
// on without it and the success texts are not written.
shell::ShellResult build_tray(const shell::App& app);

void on_tray_icon_event(const shell::App& app, const shell::TrayIconEvent& event);
void on_tray_menu_event(const shell::App& app, const std::string& item_id);
void show_main_window(const shell::App& app, std::string_view reason);

}  // namespace mykestrix::tray
