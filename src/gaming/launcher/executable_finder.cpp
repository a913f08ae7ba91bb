#include "gaming/launcher/executable_finder.h"

#include <algorithm>
#include <array>

#include "platform/file_tree.h"
#include "text/unicode.h"

namespace mykestrix::gaming {

namespace {

constexpr unsigned MAX_LEVEL = 3;
constexpr std::array<std::string_view, 6> SKIPPED_FOLDERS = {"redist",     "directx",     "support",
                                                             "installers", "__installer", "_commonredist"};
constexpr std::array<std::string_view, 2> BONUS_WORDS = {"game", "launcher"};
constexpr std::array<std::string_view, 8> PENALTY_WORDS = {"unins",  "crash", "report",    "helper",
                                                           "redist", "setup", "vc_redist", "dxsetup"};

bool contains_any(std::string_view text, const auto& words) {
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view w) { return text.find(w) != std::string_view::npos; });
}

}  // namespace

std::int32_t score_executable(std::string_view file_name, std::string_view lower_name, unsigned level) {
  std::string normalized;
  for (char c : lower_name)
    if (c != ' ' && c != ':') normalized += c;
  std::int32_t score = 0;
  if (file_name.find(normalized) != std::string_view::npos) score += 10;
  if (level == 0) score += 5;
  if (contains_any(file_name, BONUS_WORDS)) score += 3;
  if (contains_any(file_name, PENALTY_WORDS)) score -= 20;
  return score;
}

void find_game_executables(const GameFolder& folder, unsigned level, std::vector<ExecutableCandidate>& candidates,
                           const std::string& lower_name) {
  if (level == MAX_LEVEL) return;
  auto entries = platform::list_folder(folder.native);
  if (!entries) return;
  for (const auto& entry : *entries) {
    const std::string file_name = text::to_lower(entry.name);
    // A link counts as what it leads to: a link to a folder is walked like one.
    const bool directory = entry.kind == platform::FileKind::Directory ||
                           (entry.kind == platform::FileKind::Link && is_folder(entry.path));
    if (directory) {
      if (std::find(SKIPPED_FOLDERS.begin(), SKIPPED_FOLDERS.end(), file_name) != SKIPPED_FOLDERS.end()) continue;
      find_game_executables(GameFolder{join_path(folder.text, entry.name), entry.path}, level + 1, candidates,
                            lower_name);
    } else if (file_name.ends_with(".exe")) {
      candidates.push_back({join_path(folder.text, entry.name), score_executable(file_name, lower_name, level)});
    }
  }
}

std::optional<std::string> pick_game_executable(std::string_view folder, std::string_view game_name) {
  const GameFolder root = game_folder(folder);
  if (folder.empty() || !native_attributes_readable(root.native)) return std::nullopt;
  std::vector<ExecutableCandidate> candidates;
  find_game_executables(root, 0, candidates, text::to_lower(game_name));
  if (candidates.empty()) return std::nullopt;
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const ExecutableCandidate& a, const ExecutableCandidate& b) { return a.score > b.score; });
  return candidates.front().path;
}

}  // namespace mykestrix::gaming
