#pragma once
// The eight store scans. Each takes nothing, answers the games in the order it found them
// and never fails: whatever it cannot read leaves out only what it affects.
#include <vector>

#include "gaming/launcher/detected_game.h"

namespace mykestrix::gaming {

std::vector<DetectedGame> scan_steam_library();
std::vector<DetectedGame> scan_epic_manifests();
std::vector<DetectedGame> scan_xbox_games();
std::vector<DetectedGame> scan_gog_registry();
std::vector<DetectedGame> scan_ubisoft_registry();
std::vector<DetectedGame> scan_ea_games();
std::vector<DetectedGame> scan_battlenet_games();
std::vector<DetectedGame> scan_itch_apps();

// All eight in store order (Steam, Epic, Xbox, GOG, Ubisoft, EA, Battle.net, itch), merged:
// the first entry for a program (by its lower-cased path) wins.
std::vector<DetectedGame> detect_all_games();

}  // namespace mykestrix::gaming
