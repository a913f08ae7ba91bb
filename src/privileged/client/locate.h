#pragma once
// Finding the helper program and the hardware-monitor runtime folder it needs.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace mykestrix::privileged {

inline constexpr std::string_view HELPER_PROGRAM_FILE = "mykestrix-service.exe";
inline constexpr std::string_view HWMON_WRAPPER_FILE = "ManagedxCulmoraHardwareMonitorWrapper.dll";

// The folders searched. A folder that cannot be determined is nullopt and skipped.
struct HelperLocations {
  std::optional<std::filesystem::path> program_dir;     // folder of the running program file
  std::optional<std::filesystem::path> resource_dir;    // the application's resource folder
  std::optional<std::filesystem::path> dev_source_dir;  // the source tree the program was built from
};

// The folders of this program: its own file's folder, the product folder it was built
// into as the resource folder, and the source tree it was built from.
HelperLocations default_helper_locations();

// The helper program in the program folder, then the resource folder.
std::expected<std::filesystem::path, std::string> find_helper_program(const HelperLocations& where);

// The runtime folder, by MYKESTRIX_HWMON_DIR, else the backend of MYKESTRIX_HWMON_BACKEND
// and the candidate folders. Logs the choice.
std::expected<std::filesystem::path, std::string> find_hwmon_runtime(const HelperLocations& where);

}  // namespace mykestrix::privileged
