#pragma once
// Which program in a game folder starts the game: the ".exe" files on the folder's first
// three levels get a score from their names and place, and the best one wins.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gaming/launcher/game_paths.h"

namespace mykestrix::gaming {

struct ExecutableCandidate {
  std::string path;  // the file's full path text
  std::int32_t score = 0;
};

// The best-scoring ".exe" below `folder` (path text); ties go to the one met first.
std::optional<std::string> pick_game_executable(std::string_view folder, std::string_view game_name);

// Walks `folder` at `level` depth first in listing order and appends its candidates.
void find_game_executables(const GameFolder& folder, unsigned level, std::vector<ExecutableCandidate>& candidates,
                           const std::string& lower_name);

// The score of `file_name` (lower-cased, with ".exe") found at `level`.
std::int32_t score_executable(std::string_view file_name, std::string_view lower_name, unsigned level);

}  // namespace mykestrix::gaming
