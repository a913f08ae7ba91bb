// EA: the EA Desktop install data, then EA's uninstall entries.
#include "gaming/launcher/executable_finder.h"
#include "gaming/launcher/game_paths.h"
#include "gaming/launcher/registry_reading.h"
#include "gaming/launcher/store_scans.h"
#include "platform/environment.h"
#include "platform/file_tree.h"
#include "text/unicode.h"

namespace mykestrix::gaming {

namespace {

// The text between the line's first '>' and its last '<'; nothing when the last '<' comes
// before the first '>' (a line with only an opening tag, or the tags the wrong way round).
std::optional<std::string> tagged_text(std::string_view line) {
  const auto open = line.find('>');
  const auto close = line.rfind('<');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  return std::string(line.substr(open + 1, close - open - 1));
}

void scan_install_data(std::vector<DetectedGame>& games) {
  const std::string program_data = platform::get_env("ProgramData").value_or("C:\\ProgramData");
  const GameFolder data = game_folder(join_path(program_data, "EA Desktop\\InstallData"));
  if (!native_attributes_readable(data.native)) return;
  auto entries = platform::list_folder(data.native);
  if (!entries) return;
  for (const auto& entry : *entries) {
    if (!is_folder(entry.path)) continue;
    const GameFolder folder = data.child(entry.name);
    const auto xml_path = entry.path / "installerdata.xml";
    if (!native_attributes_readable(xml_path)) continue;
    auto xml = read_native_utf8_file(xml_path);
    if (!xml) continue;
    std::string title, file_path;
    for (std::string_view raw : split_lines(*xml)) {
      const std::string_view line = text::trim(raw);
      if (line.find("<gameTitle>") != std::string_view::npos || line.find("<displayName>") != std::string_view::npos) {
        if (auto value = tagged_text(line)) title = std::move(*value);
      }
      if (line.find("<filePath>") != std::string_view::npos && line.find(".exe") != std::string_view::npos) {
        if (auto value = tagged_text(line)) file_path = std::move(*value);
      }
    }
    const std::string name = title.empty() ? entry.name : title;
    std::optional<std::string> exe;
    if (!file_path.empty()) {
      std::string named = join_path(folder.text, file_path);
      if (attributes_readable(named)) exe = std::move(named);
    }
    if (!exe) exe = pick_game_executable(folder.text, name);
    if (!exe) continue;
    games.push_back(DetectedGame{name, with_backslashes(*exe), "ea", std::nullopt, with_backslashes(folder.text)});
  }
}

void scan_uninstall_entries(std::vector<DetectedGame>& games) {
  auto key = open_local_machine_key("SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
  if (!key) return;
  auto ids = collect_subkey_names(*key);
  if (!ids) return;
  for (const std::string& id : *ids) {
    if (!id.starts_with("Origin Games") && id.find('{') == std::string::npos) continue;
    auto subkey = key->open(id);
    if (!subkey) continue;
    const std::string publisher = read_string_value(*subkey, "Publisher");
    if (publisher.find("Electronic Arts") == std::string::npos && publisher.find("EA ") == std::string::npos) continue;
    const std::string name = read_string_value(*subkey, "DisplayName");
    const std::string location = read_string_value(*subkey, "InstallLocation");
    if (name.empty() || location.empty() || !attributes_readable(location)) continue;
    auto exe = pick_game_executable(location, name);
    if (!exe) continue;
    const std::string path = with_backslashes(*exe);
    const std::string key_text = text::to_lower(path);
    bool listed = false;
    for (const auto& game : games) listed = listed || text::to_lower(game.executable_path) == key_text;
    if (listed) continue;
    games.push_back(DetectedGame{name, path, "ea", id, with_backslashes(location)});
  }
}

}  // namespace

std::vector<DetectedGame> scan_ea_games() {
  std::vector<DetectedGame> games;
  scan_install_data(games);
  scan_uninstall_entries(games);
  return games;
}

}  // namespace mykestrix::gaming
