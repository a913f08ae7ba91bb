#include "platform/shell/base_dirs.h"

#include "platform/paths.h"
#include "platform/process.h"

namespace mykestrix::shell {

ScopeVariables base_directories() {
  using platform::known_folder;
  using platform::KnownFolder;
  using platform::windows_path_join;
  const std::string home = known_folder(KnownFolder::Profile);
  const std::string roaming = known_folder(KnownFolder::RoamingAppData);
  const std::string local = known_folder(KnownFolder::LocalAppData);
  const auto exe_dir = platform::current_executable().parent_path();
  const std::string resource = platform::to_windows(exe_dir).value_or(exe_dir.string());
  return ScopeVariables{
      {"APPCONFIG", known_folder(KnownFolder::AppData)},
      {"APPDATA", known_folder(KnownFolder::AppData)},
      {"APPLOCALDATA", known_folder(KnownFolder::AppLocalData)},
      {"APPCACHE", known_folder(KnownFolder::AppLocalData)},
      {"APPLOG", known_folder(KnownFolder::AppLog)},
      {"AUDIO", windows_path_join(home, "Music")},
      {"CACHE", local},
      {"CONFIG", roaming},
      {"DATA", roaming},
      {"DESKTOP", windows_path_join(home, "Desktop")},
      {"DOCUMENT", known_folder(KnownFolder::Documents)},
      {"DOWNLOAD", windows_path_join(home, "Downloads")},
      {"HOME", home},
      {"PICTURE", windows_path_join(home, "Pictures")},
      {"PUBLIC", "C:\\Users\\Public"},
      {"RESOURCE", resource},
      {"TEMP", known_folder(KnownFolder::Temp)},
      {"VIDEO", windows_path_join(home, "Videos")},
  };
}

}  // namespace mykestrix::shell
