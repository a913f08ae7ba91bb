// GOG, Ubisoft and Battle.net: stores found through the local machine's registry.
#include "gaming/launcher/executable_finder.h"
#include "gaming/launcher/game_paths.h"
#include "gaming/launcher/registry_reading.h"
#include "gaming/launcher/store_scans.h"

namespace mykestrix::gaming {

namespace {

constexpr std::string_view UNINSTALL_KEY = "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Calls `visit(id, subkey)` for each subkey that opens, of each key that enumerates whole.
template <typename Visit>
void for_each_subkey(std::initializer_list<std::string_view> keys, Visit visit) {
  for (std::string_view path : keys) {
    auto key = open_local_machine_key(path);
    if (!key) continue;
    auto ids = collect_subkey_names(*key);
    if (!ids) continue;
    for (const std::string& id : *ids) {
      auto subkey = key->open(id);
      if (subkey) visit(id, *subkey);
    }
  }
}

}  // namespace

std::vector<DetectedGame> scan_gog_registry() {
  std::vector<DetectedGame> games;
  for_each_subkey({"SOFTWARE\\WOW6432Node\\GOG.com\\Games", "SOFTWARE\\GOG.com\\Games"},
                  [&](const std::string& id, const platform::RegKey& key) {
                    const std::string name = read_string_value(key, "gameName");
                    const std::string exe = read_string_value(key, "exe");
                    const std::string folder = read_string_value(key, "path");
                    if (name.empty() || exe.empty() || !attributes_readable(exe)) return;
                    games.push_back(DetectedGame{name, with_backslashes(exe), "gog", id, with_backslashes(folder)});
                  });
  return games;
}

std::vector<DetectedGame> scan_ubisoft_registry() {
  std::vector<DetectedGame> games;
  for_each_subkey(
      {"SOFTWARE\\WOW6432Node\\Ubisoft\\Launcher\\Installs", "SOFTWARE\\Ubisoft\\Launcher\\Installs"},
      [&](const std::string& id, const platform::RegKey& key) {
        const std::string install_dir = read_string_value(key, "InstallDir");
        if (install_dir.empty() || !attributes_readable(install_dir)) return;
        const std::string name = last_component(install_dir).value_or("Ubisoft Game " + id);
        auto exe = pick_game_executable(install_dir, name);
        if (!exe) return;
        games.push_back(DetectedGame{name, with_backslashes(*exe), "ubisoft", id, with_backslashes(install_dir)});
      });
  return games;
}

std::vector<DetectedGame> scan_battlenet_games() {
  std::vector<DetectedGame> games;
  for_each_subkey({UNINSTALL_KEY}, [&](const std::string& id, const platform::RegKey& key) {
    if (read_string_value(key, "Publisher").find("Blizzard") == std::string::npos) return;
    const std::string name = read_string_value(key, "DisplayName");
    const std::string location = read_string_value(key, "InstallLocation");
    if (name.empty() || location.empty() || !attributes_readable(location)) return;
    auto exe = pick_game_executable(location, name);
    if (!exe) return;
    games.push_back(DetectedGame{name, with_backslashes(*exe), "battlenet", id, with_backslashes(location)});
  });
  return games;
}

}  // namespace mykestrix::gaming
