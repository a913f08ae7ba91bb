#pragma once
// DetectedGame, one installed game as a store scan finds it, its JSON form, the common text
// form of its paths and the merge of the store lists.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace mykestrix::gaming {

struct DetectedGame {
  std::string name;
  std::string executable_path;  // with backslashes
  std::string platform;         // "steam", "epic", "xbox", "gog", "ubisoft", "ea", "battlenet", "itch"
  std::optional<std::string> platform_game_id;
  std::optional<std::string> install_path;  // with backslashes
};

// Every '/' as '\'.
std::string with_backslashes(std::string_view path);

// {"name", "executablePath", "platform", "platformGameId", "installPath"} in this order;
// an absent optional is null.
nlohmann::ordered_json detected_game_json(const DetectedGame& game);
nlohmann::ordered_json detected_games_json(const std::vector<DetectedGame>& games);

// Appends the entries of `scanned` whose lower-cased executablePath is not in `keys` yet,
// in order, and adds their keys: the first entry for a program wins.
void merge_detected_games(std::vector<DetectedGame>& result, std::set<std::string>& keys,
                          const std::vector<DetectedGame>& scanned);

}  // namespace mykestrix::gaming
