#include "hardware/monitor/runtime_folder.h"

#include <mutex>
#include <system_error>

#include "json/utf8.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "text/utf8_path.h"

namespace mykestrix::hardware::monitor {

namespace fs = std::filesystem;

namespace {

bool holds_wrapper(const fs::path& folder) {
  std::error_code ec;
  return fs::is_regular_file(folder / kWrapperFileName, ec);
}

std::optional<std::string> unicode_env(const char* name) {
  auto value = platform::get_env(name);
  if (!value || !json::is_valid_utf8(*value)) return std::nullopt;
  return value;
}

std::mutex configured_mutex;
std::optional<fs::path> configured_folder;

}  // namespace

fs::path resolve_runtime_folder(const RuntimeFolderInputs& inputs) {
  if (inputs.configured) return *inputs.configured;
  if (inputs.env_dir) return text::path_from_utf8(*inputs.env_dir);
  const fs::path base = inputs.executable.parent_path();
  if (!inputs.executable.empty() && !base.empty()) {
    // An absolute resource folder replaces the base, as a path join does.
    const fs::path candidate = base / "hwmon" / fs::path(inputs.resource_dir.value_or("v1"));
    if (holds_wrapper(candidate)) return candidate;
    if (holds_wrapper(base)) return base;
  }
  return fs::path("resources") / "hwmon" / "v1";
}

RuntimeFolderInputs current_runtime_folder_inputs() {
  RuntimeFolderInputs inputs;
  inputs.configured = configured_hwmon_dir();
  inputs.env_dir = unicode_env("MYKESTRIX_HWMON_DIR");
  inputs.resource_dir = unicode_env("MYKESTRIX_HWMON_RESOURCE_DIR");
  inputs.executable = platform::current_executable();
  return inputs;
}

std::expected<void, std::string> configure_hwmon_dir(const fs::path& folder) {
  std::lock_guard lock(configured_mutex);
  if (configured_folder) {
    if (*configured_folder == folder) return {};
    return std::unexpected("hardware monitor runtime already configured: " + text::path_to_utf8(*configured_folder));
  }
  configured_folder = folder;
  return {};
}

std::optional<fs::path> configured_hwmon_dir() {
  std::lock_guard lock(configured_mutex);
  return configured_folder;
}

}  // namespace mykestrix::hardware::monitor
