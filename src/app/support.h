#pragma once
// What the start-up, the set-up hook and the tray share: progress lines and the settings
// store.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "platform/shell/app.h"
#include "platform/shell/plugins/store.h"

namespace mykestrix::app {

inline constexpr std::string_view APP_LOG_TARGET = "mykestrix_lib::app";
inline constexpr std::string_view SETTINGS_STORE = "settings.json";

// "[MyKestrix] {text}" and a line feed on standard error, outside the log.
void progress_line(std::string_view text);

// The store of "settings.json", shared with the pages.
std::expected<std::shared_ptr<shell::store::Store>, std::string> open_settings_store(const shell::App& app);

}  // namespace mykestrix::app
