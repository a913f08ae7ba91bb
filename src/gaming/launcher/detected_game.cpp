#include "gaming/launcher/detected_game.h"

#include <algorithm>

#include "text/unicode.h"

namespace mykestrix::gaming {

std::string with_backslashes(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

nlohmann::ordered_json detected_game_json(const DetectedGame& game) {
  nlohmann::ordered_json object;
  object["name"] = game.name;
  object["executablePath"] = game.executable_path;
  object["platform"] = game.platform;
  object["platformGameId"] = game.platform_game_id ? nlohmann::ordered_json(*game.platform_game_id) : nullptr;
  object["installPath"] = game.install_path ? nlohmann::ordered_json(*game.install_path) : nullptr;
  return object;
}

nlohmann::ordered_json detected_games_json(const std::vector<DetectedGame>& games) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& game : games) list.push_back(detected_game_json(game));
  return list;
}

void merge_detected_games(std::vector<DetectedGame>& result, std::set<std::string>& keys,
                          const std::vector<DetectedGame>& scanned) {
  for (const auto& game : scanned) {
    if (keys.insert(text::to_lower(game.executable_path)).second) result.push_back(game);
  }
}

}  // namespace mykestrix::gaming
