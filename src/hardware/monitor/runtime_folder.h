#pragma once
// Where the hardware-monitor runtime folder is: the first of
//   1. the folder recorded from the helper's --hwmon-dir,
//   2. $MYKESTRIX_HWMON_DIR, taken as it stands,
//   3. <exe folder>/hwmon/<$MYKESTRIX_HWMON_RESOURCE_DIR or "v1"> when it holds the wrapper,
//   4. the exe folder itself when it holds the wrapper,
//   5. the relative resources/hwmon/v1, unchecked.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace mykestrix::hardware::monitor {

inline constexpr const char* kWrapperFileName = "ManagedxCulmoraHardwareMonitorWrapper.dll";

struct RuntimeFolderInputs {
  std::optional<std::filesystem::path> configured;  // rule 1
  std::optional<std::string> env_dir;               // MYKESTRIX_HWMON_DIR (valid UTF-8 only)
  std::optional<std::string> resource_dir;          // MYKESTRIX_HWMON_RESOURCE_DIR (valid UTF-8 only)
  std::filesystem::path executable;                 // empty when unknown: rules 3 and 4 are skipped
};

std::filesystem::path resolve_runtime_folder(const RuntimeFolderInputs& inputs);

// The inputs of this process: the recorded folder, its environment and its own program path.
RuntimeFolderInputs current_runtime_folder_inputs();

// The process-wide folder recorded from --hwmon-dir. Recording a second, different folder
// fails with "hardware monitor runtime already configured: {recorded}"; the same one again
// (compared component by component) succeeds.
std::expected<void, std::string> configure_hwmon_dir(const std::filesystem::path& folder);
std::optional<std::filesystem::path> configured_hwmon_dir();

}  // namespace mykestrix::hardware::monitor
