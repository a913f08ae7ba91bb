#pragma once
// The settings store "settings.json", shared by the set-up hook, the tray and the pages.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "platform/shell/app.h"
#include "platform/shell/plugins/store.h"

namespace mykestrix::app {

inline constexpr std::string_view SETTINGS_STORE = "settings.json";

// The store of "settings.json", shared with the pages.
std::expected<std::shared_ptr<shell::store::Store>, std::string> open_settings_store(const shell::App& app);

}  // namespace mykestrix::app
