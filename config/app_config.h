#pragma once
// The application configuration and the permission grants: data files of this folder
// (app.json, capabilities/*.json), compiled into the program and read here into the
// shell's plain records. build_app_context() makes the application context from them and
// the embedded front end; build_context_on_thread() does it on its own 8 MiB thread, as
// start-up requires.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/shell/big_stack_thread.h"
#include "platform/shell/context.h"

namespace mykestrix::config {

inline constexpr std::size_t CONTEXT_THREAD_STACK = 8 * 1024 * 1024;

// The data files as compiled in.
std::string_view embedded_app_config();
// (file name, text) of each capabilities/*.json, in name order.
std::vector<std::pair<std::string_view, std::string_view>> embedded_capabilities();

// Readers: each failure names the file part that is wrong.
std::expected<shell::AppConfig, std::string> app_config_from_json(const nlohmann::json& j);
nlohmann::json app_config_to_json(const shell::AppConfig& config);
std::expected<shell::PackageInfo, std::string> package_from_json(const nlohmann::json& j);
std::expected<shell::Grants, std::string> grants_from_texts(
    const std::vector<std::pair<std::string_view, std::string_view>>& files);

// The default window icon (the tray uses it): 32 x 32 RGBA.
shell::Icon default_window_icon();

// The context from the compiled-in data and `assets`.
std::expected<shell::Context, std::string> build_app_context(const shell::AssetTable& assets);

// The same on a new thread with an 8 MiB stack, joined before it returns. A data error is
// reported as a Panicked failure, as it is a fault of the build.
std::expected<shell::Context, shell::ThreadFailure> build_context_on_thread(const shell::AssetTable& assets);

}  // namespace mykestrix::config
