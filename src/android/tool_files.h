#pragma once
// Finding the files shipped for casting (the mirroring client, its device-side server and
// adb) and the per-user runtime copy of adb that every adb run starts from.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "error/app_error.h"

namespace mykestrix::android {

inline constexpr std::string_view MIRROR_CLIENT_FILE = "kxmirror.exe";
inline constexpr std::string_view MIRROR_SERVER_FILE = "kxmirror-server";
inline constexpr std::string_view ADB_FILE = "adb.exe";

// The application's resource folder as the shell reports it, or why it could not.
using ResourceDir = std::expected<std::filesystem::path, std::string>;

// The first existing of R\tools\kxmirror\{name}, R\tools\{name}, R\{name}, then the same
// three under C\resources, where C is the current folder (read anew for each).
AppResult<std::filesystem::path> resolve_mirror_tool_file(const ResourceDir& resource_dir, std::string_view name);

// The per-user runtime folder: %TEMP%\MyKestrix\adb-runtime.
std::filesystem::path adb_runtime_dir();

// Copies adb and its two DLLs, where they were found, into `runtime_dir` once (an existing
// copy is kept as it is) and answers the runtime adb's path.
AppResult<std::filesystem::path> prepare_adb_runtime(const ResourceDir& resource_dir,
                                                     const std::filesystem::path& runtime_dir = adb_runtime_dir());

}  // namespace mykestrix::android
