// Epic, Xbox and itch: stores found from the file system alone.
#include "gaming/launcher/executable_finder.h"
#include "gaming/launcher/game_paths.h"
#include "gaming/launcher/store_scans.h"
#include "platform/environment.h"
#include "platform/file_tree.h"
#include "platform/paths.h"

namespace mykestrix::gaming {

namespace {

std::string program_data() { return platform::get_env("ProgramData").value_or("C:\\ProgramData"); }

// The extension after the last '.'; a name whose only '.' comes first has none.
std::optional<std::string_view> extension_of(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::optional<DetectedGame> read_epic_manifest(const std::filesystem::path& file) {
  auto text = read_native_utf8_file(file);
  if (!text) return std::nullopt;
  const auto manifest = nlohmann::json::parse(*text, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object()) return std::nullopt;
  for (const char* member : {"DisplayName", "InstallLocation", "LaunchExecutable", "AppName"}) {
    auto it = manifest.find(member);
    if (it == manifest.end() || !it->is_string()) return std::nullopt;
  }
  const auto install = manifest["InstallLocation"].get<std::string>();
  const std::string exe = join_path(install, manifest["LaunchExecutable"].get<std::string>());
  if (!attributes_readable(exe)) return std::nullopt;
  return DetectedGame{manifest["DisplayName"].get<std::string>(), with_backslashes(exe), "epic",
                      manifest["AppName"].get<std::string>(), with_backslashes(install)};
}

// One game per folder of each root; `content` names the subfolder that holds its files.
std::vector<DetectedGame> scan_game_roots(const std::vector<std::string>& roots, std::string_view store,
                                          std::string_view content) {
  std::vector<DetectedGame> games;
  for (const std::string& root_text : roots) {
    const GameFolder root = game_folder(root_text);
    if (root_text.empty() || !native_attributes_readable(root.native)) continue;
    auto entries = platform::list_folder(root.native);
    if (!entries) continue;
    for (const auto& entry : *entries) {
      if (!is_folder(entry.path)) continue;
      const GameFolder game = root.child(entry.name);
      std::string files = game.text;
      if (!content.empty()) {
        files = join_path(game.text, content);
        if (!native_attributes_readable(entry.path / std::string(content))) continue;
      }
      auto exe = pick_game_executable(files, entry.name);
      if (!exe) continue;
      games.push_back(DetectedGame{entry.name, with_backslashes(*exe), std::string(store), std::nullopt,
                                   with_backslashes(game.text)});
    }
  }
  return games;
}

}  // namespace

std::vector<DetectedGame> scan_epic_manifests() {
  const GameFolder folder = game_folder(join_path(program_data(), "Epic\\EpicGamesLauncher\\Data\\Manifests"));
  if (!native_attributes_readable(folder.native)) return {};
  auto entries = platform::list_folder(folder.native);
  if (!entries) return {};
  std::vector<DetectedGame> games;
  for (const auto& entry : *entries) {
    if (extension_of(entry.name) != "item") continue;
    if (auto game = read_epic_manifest(entry.path)) games.push_back(std::move(*game));
  }
  return games;
}

std::vector<DetectedGame> scan_xbox_games() {
  return scan_game_roots({"C:\\XboxGames", "D:\\XboxGames", "E:\\XboxGames"}, "xbox", "Content");
}

std::vector<DetectedGame> scan_itch_apps() {
  return scan_game_roots({join_path(platform::get_env("APPDATA").value_or(""), "itch\\apps"),
                          join_path(platform::known_folder(platform::KnownFolder::Profile), "itch"), "C:\\Games\\itch"},
                         "itch", "");
}

}  // namespace mykestrix::gaming
