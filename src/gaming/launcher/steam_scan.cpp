// Steam: the libraries of libraryfolders.vdf and their app manifests.
#include <array>

#include "gaming/launcher/executable_finder.h"
#include "gaming/launcher/game_paths.h"
#include "gaming/launcher/store_scans.h"
#include "platform/file_tree.h"
#include "platform/registry.h"
#include "text/unicode.h"

namespace mykestrix::gaming {

namespace {

// The fourth piece of the line split at every '"': the value of a `"key"  "value"` line.
std::optional<std::string> quoted_value(std::string_view line) {
  std::size_t piece = 0, start = 0;
  while (true) {
    const auto quote = line.find('"', start);
    if (piece == 3) return std::string(line.substr(start, quote == std::string_view::npos ? line.npos : quote - start));
    if (quote == std::string_view::npos) return std::nullopt;
    ++piece;
    start = quote + 1;
  }
}

// Each doubled backslash as one, as the file writes them.
std::string undouble_backslashes(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') ++i;
  }
  return out;
}

std::vector<std::string> library_folders(const std::string& steam_path) {
  std::vector<std::string> libraries{join_path(steam_path, "steamapps")};
  auto vdf = read_utf8_file(join_path(steam_path, "steamapps\\libraryfolders.vdf"));
  if (!vdf) return libraries;
  for (std::string_view raw : split_lines(*vdf)) {
    const std::string_view line = text::trim(raw);
    if (!line.starts_with("\"path\"")) continue;
    auto value = quoted_value(line);
    if (!value) continue;
    std::string folder = join_path(undouble_backslashes(*value), "steamapps");
    if (attributes_readable(folder)) libraries.push_back(std::move(folder));
  }
  return libraries;
}

bool is_tool_name(const std::string& lower_name) {
  static constexpr std::array<std::string_view, 4> words = {"redistributable", "dedicated server", "proton",
                                                            "steamworks"};
  for (auto word : words)
    if (lower_name.find(word) != std::string::npos) return true;
  return false;
}

std::optional<DetectedGame> read_manifest(const std::string& library, const std::filesystem::path& manifest) {
  auto text = read_native_utf8_file(manifest);
  if (!text) return std::nullopt;
  std::string name, app_id, install_dir;
  for (std::string_view raw : split_lines(*text)) {
    const std::string_view line = text::trim(raw);
    std::string* target = line.starts_with("\"name\"")         ? &name
                          : line.starts_with("\"appid\"")      ? &app_id
                          : line.starts_with("\"installdir\"") ? &install_dir
                                                               : nullptr;
    if (!target) continue;
    if (auto value = quoted_value(line)) *target = std::move(*value);
  }
  if (name.empty() || install_dir.empty() || is_tool_name(text::to_lower(name))) return std::nullopt;
  const std::string game_folder_text = join_path(join_path(library, "common"), install_dir);
  auto exe = pick_game_executable(game_folder_text, name);
  if (!exe) return std::nullopt;
  return DetectedGame{name, with_backslashes(*exe), "steam", app_id, with_backslashes(game_folder_text)};
}

}  // namespace

std::vector<DetectedGame> scan_steam_library() {
  auto value =
      platform::Registry::machine().query({platform::RegRoot::CurrentUser, "Software\\Valve\\Steam"}, "SteamPath");
  if (!value) return {};
  auto steam_path = value->as_string();
  if (!steam_path) return {};
  std::vector<DetectedGame> games;
  for (const std::string& library : library_folders(with_backslashes(*steam_path))) {
    auto entries = platform::list_folder(game_folder(library).native);
    if (!entries) continue;
    for (const auto& entry : *entries) {
      const std::string& name = entry.name;
      if (name.size() < 12 || !name.starts_with("appmanifest_") || !name.ends_with(".acf")) continue;
      if (auto game = read_manifest(library, entry.path)) games.push_back(std::move(*game));
    }
  }
  return games;
}

}  // namespace mykestrix::gaming
