#include <set>

#include "gaming/launcher/store_scans.h"

namespace mykestrix::gaming {

std::vector<DetectedGame> detect_all_games() {
  std::vector<DetectedGame> result;
  std::set<std::string> keys;
  for (auto scan : {scan_steam_library, scan_epic_manifests, scan_xbox_games, scan_gog_registry, scan_ubisoft_registry,
                    scan_ea_games, scan_battlenet_games, scan_itch_apps}) {
    merge_detected_games(result, keys, scan());
  }
  return result;
}

}  // namespace mykestrix::gaming
