#include "android/tool_files.h"

#include <array>
#include <system_error>

#include "platform/paths.h"

namespace fs = std::filesystem;

namespace mykestrix::android {
namespace {

constexpr std::array<std::string_view, 3> ADB_FILES{ADB_FILE, "AdbWinApi.dll", "AdbWinUsbApi.dll"};

// A metadata query that follows links; a folder counts.
bool found(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::status(path, ec));
}

}  // namespace

AppResult<fs::path> resolve_mirror_tool_file(const ResourceDir& resource_dir, std::string_view name) {
  if (!resource_dir)
    return std::unexpected(AppError::app_shell("Failed to get resource dir", ErrorSource::text(resource_dir.error())));
  const fs::path& r = *resource_dir;
  for (const fs::path& candidate : {r / "tools" / "kxmirror" / name, r / "tools" / name, r / name}) {
    if (found(candidate)) return candidate;
  }
  for (int level = 0; level < 3; ++level) {
    std::error_code ec;
    const fs::path c = fs::current_path(ec);
    if (ec) return std::unexpected(AppError::io("Failed to get current dir", ErrorSource::os(ec)));
    const fs::path base = level == 0   ? c / "resources" / "tools" / "kxmirror"
                          : level == 1 ? c / "resources" / "tools"
                                       : c / "resources";
    if (found(base / name)) return base / name;
  }
  return std::unexpected(AppError::resource_not_found(std::string(name)));
}

fs::path adb_runtime_dir() {
  return platform::to_native(platform::known_folder(platform::KnownFolder::Temp)) / "MyKestrix" / "adb-runtime";
}

AppResult<fs::path> prepare_adb_runtime(const ResourceDir& resource_dir, const fs::path& runtime_dir) {
  auto adb = resolve_mirror_tool_file(resource_dir, ADB_FILE);
  if (!adb) return std::unexpected(adb.error());
  const fs::path source_dir = adb->parent_path();
  if (source_dir.empty()) return std::unexpected(AppError::state_unavailable("bundled ADB directory"));
  for (std::string_view name : ADB_FILES) {
    const fs::path source = source_dir / name;
    if (!exists(source)) continue;
    std::error_code ec;
    fs::create_directories(runtime_dir, ec);
    if (ec) return std::unexpected(AppError::io("Failed to create ADB runtime directory", ErrorSource::os(ec)));
    const fs::path target = runtime_dir / name;
    // A copy made once is used as it is: nothing compares it with the shipped file.
    if (found(target)) continue;
    (void)fs::status(source, ec);
    if (ec) return std::unexpected(AppError::io("Failed to inspect bundled ADB file", ErrorSource::os(ec)));
    fs::copy(source, target, fs::copy_options::recursive, ec);
    if (ec) return std::unexpected(AppError::io("Failed to copy bundled ADB file", ErrorSource::os(ec)));
  }
  return runtime_dir / ADB_FILE;
}

}  // namespace mykestrix::android
