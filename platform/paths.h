#pragma once
// Windows path text and the known folders. Records keep Windows path text ("C:\Users\x");
// it maps to a path of this machine only at the file-system boundary (to_native), into
// the machine profile's `drives/<letter>/`. A path that starts with "/" is already a path
// of this machine and is never mapped.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mykestrix::platform {

// The application's identifier, the folder name of its data under AppData.
inline constexpr std::string_view APP_IDENTIFIER = "KestrixWorks.MyKestrixV1";

// Maps Windows path text to a path of this machine:
// - "C:\Users\x", "c:/Users/x", "\\?\C:\Users\x" -> <profile>/drives/c/Users/x (any letter,
//   case-insensitive; both slash kinds; each component matched case-insensitively against
//   what exists, as Windows does, else kept as written);
// - "\Users\x" (rooted without a drive) -> on drive C;
// - "\\server\share\x" and "\\?\UNC\server\share\x" -> <profile>/unc/server/share/x;
// - "/..." -> returned as is; any other text is a relative path (separators converted).
std::filesystem::path to_native(std::string_view windows_path);

// The inverse for paths inside the profile's drives/ ("C:\Users\x"); nullopt for others.
std::optional<std::string> to_windows(const std::filesystem::path& native);

// Joins Windows path components with one backslash (no doubled separators).
std::string windows_path_join(std::string_view base, std::string_view child);

enum class KnownFolder {
  Profile,          // C:\Users\<user>
  Documents,        // C:\Users\<user>\Documents
  RoamingAppData,   // C:\Users\<user>\AppData\Roaming
  LocalAppData,     // C:\Users\<user>\AppData\Local
  Temp,             // C:\Users\<user>\AppData\Local\Temp
  AppData,          // ...\AppData\Roaming\KestrixWorks.MyKestrixV1 (the store files)
  AppLocalData,     // ...\AppData\Local\KestrixWorks.MyKestrixV1
  AppLog,           // ...\AppData\Local\KestrixWorks.MyKestrixV1\logs (the back-end log)
  ProgramFiles,     // C:\Program Files
  ProgramFilesX86,  // C:\Program Files (x86)
  ProgramData,      // C:\ProgramData
  Windows,          // C:\Windows
  System32,         // C:\Windows\System32
};

// Where Windows puts the folder, as Windows path text (map with to_native to use it).
std::string known_folder(KnownFolder folder);

// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), as SHGetKnownFolderPath answers a folder it
// cannot find.
inline constexpr std::int32_t KNOWN_FOLDER_NOT_FOUND = static_cast<std::int32_t>(0x80070002u);

// SHGetKnownFolderPath: the folder's path, or the failing HRESULT. On this machine the
// profile's machine.json "known_folders" object makes a lookup fail when it holds null under
// the folder's name ("Documents", "Profile", ...), as on a machine whose folder entry is broken.
std::expected<std::string, std::int32_t> lookup_known_folder(KnownFolder folder);

}  // namespace mykestrix::platform
