// Paths on Windows: the path text is the system's own, so mapping is only a change of
// encoding; the known folders come from SHGetKnownFolderPath.
#include "platform/windows/win32.h"

#include <string>

#include "platform/paths.h"
#include "platform/windows/wide.h"

namespace mykestrix::platform {

using windows::from_wide;
using windows::to_wide;

std::filesystem::path to_native(std::string_view windows_path) { return std::filesystem::path(to_wide(windows_path)); }

std::optional<std::string> to_windows(const std::filesystem::path& native) {
  // Windows path text names a file from a drive or a share; a relative path names none.
  if (!native.has_root_name() || !native.has_root_directory()) return std::nullopt;
  return from_wide(native.native());
}

namespace {

// The Windows folder a KnownFolder is, and the folder below it that the application adds.
struct FolderSource {
  const KNOWNFOLDERID* id;
  std::string below;
};

FolderSource source_of(KnownFolder folder) {
  const std::string app(APP_IDENTIFIER);
  switch (folder) {
    case KnownFolder::Profile:
      return {&FOLDERID_Profile, {}};
    case KnownFolder::Documents:
      return {&FOLDERID_Documents, {}};
    case KnownFolder::RoamingAppData:
      return {&FOLDERID_RoamingAppData, {}};
    case KnownFolder::LocalAppData:
      return {&FOLDERID_LocalAppData, {}};
    case KnownFolder::Temp:
      return {&FOLDERID_LocalAppData, "Temp"};
    case KnownFolder::AppData:
      return {&FOLDERID_RoamingAppData, app};
    case KnownFolder::AppLocalData:
      return {&FOLDERID_LocalAppData, app};
    case KnownFolder::AppLog:
      return {&FOLDERID_LocalAppData, app + "\\logs"};
    case KnownFolder::ProgramFiles:
      return {&FOLDERID_ProgramFiles, {}};
    case KnownFolder::ProgramFilesX86:
      return {&FOLDERID_ProgramFilesX86, {}};
    case KnownFolder::ProgramData:
      return {&FOLDERID_ProgramData, {}};
    case KnownFolder::Windows:
      return {&FOLDERID_Windows, {}};
    case KnownFolder::System32:
      return {&FOLDERID_System, {}};
  }
  return {&FOLDERID_Profile, {}};
}

std::string variable(const wchar_t* name, std::string fallback) {
  wchar_t value[MAX_PATH] = {};
  const DWORD length = ::GetEnvironmentVariableW(name, value, MAX_PATH);
  return length > 0 && length < MAX_PATH ? from_wide(value) : fallback;
}

// Where Windows puts a folder by default, for a machine whose folder entry is broken: the
// caller's own file operations then report the absent folder.
std::string default_place(KnownFolder folder) {
  const std::string drive = variable(L"SystemDrive", "C:");
  const std::string windows = variable(L"SystemRoot", drive + "\\Windows");
  const std::string profile = variable(L"USERPROFILE", drive + "\\Users\\Default");
  switch (folder) {
    case KnownFolder::Profile:
      return profile;
    case KnownFolder::Documents:
      return profile + "\\Documents";
    case KnownFolder::RoamingAppData:
      return profile + "\\AppData\\Roaming";
    case KnownFolder::LocalAppData:
    case KnownFolder::Temp:
    case KnownFolder::AppLocalData:
    case KnownFolder::AppLog:
      return windows_path_join(profile + "\\AppData\\Local", source_of(folder).below);
    case KnownFolder::AppData:
      return windows_path_join(profile + "\\AppData\\Roaming", source_of(folder).below);
    case KnownFolder::ProgramFiles:
      return drive + "\\Program Files";
    case KnownFolder::ProgramFilesX86:
      return drive + "\\Program Files (x86)";
    case KnownFolder::ProgramData:
      return drive + "\\ProgramData";
    case KnownFolder::Windows:
      return windows;
    case KnownFolder::System32:
      return windows + "\\System32";
  }
  return profile;
}

}  // namespace

std::expected<std::string, std::int32_t> lookup_known_folder(KnownFolder folder) {
  const FolderSource source = source_of(folder);
  wchar_t* found = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(*source.id, KF_FLAG_DEFAULT, nullptr, &found);
  if (FAILED(result)) {
    ::CoTaskMemFree(found);  // the call may hand out memory even when it fails
    return std::unexpected(static_cast<std::int32_t>(result));
  }
  std::string path = from_wide(found);
  ::CoTaskMemFree(found);
  return windows_path_join(path, source.below);
}

std::string known_folder(KnownFolder folder) {
  auto found = lookup_known_folder(folder);
  return found ? *found : default_place(folder);
}

}  // namespace mykestrix::platform
