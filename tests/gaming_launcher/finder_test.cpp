// The executable finder on real folders of a test profile.
#include <gtest/gtest.h>

#include <filesystem>

#include "gaming/launcher/executable_finder.h"
#include "tests/support/test_machine.h"

namespace fs = std::filesystem;
using namespace mykestrix::gaming;
using mykestrix::test::TestMachine;

namespace {

TEST(ExecutableScore, WorkedExample) {
  struct Case {
    const char* file;
    unsigned level;
    std::int32_t score;
  };
  const Case cases[] = {
      {"coolgameremastered.exe", 0, 18}, {"unins000.exe", 0, -15},   {"launcher.exe", 1, 3},
      {"crashreporter.exe", 1, -20},     {"gamelauncher.exe", 2, 3},  // both bonus words still give 3
      {"setup_helper.exe", 2, -20},
  };
  for (const Case& c : cases) EXPECT_EQ(score_executable(c.file, "cool game: remastered", c.level), c.score) << c.file;
  EXPECT_EQ(score_executable("anything.exe", " : ", 1), 10) << "an empty normalized name is in every file name";
}

TEST(PickGameExecutable, ChoosesByScoreThenWalkOrder) {
  struct Case {
    const char* label;
    std::vector<const char*> files;  // below C:\Games\Cool
    const char* game_name;
    std::optional<std::string> chosen;
  };
  const Case cases[] = {
      {"best_score_wins",
       {"unins000.exe", "bin/launcher.exe", "CoolGameRemastered.exe", "bin/CrashReporter.exe"},
       "Cool Game: Remastered",
       "C:\\Games\\Cool\\CoolGameRemastered.exe"},
      {"upper_case_name_qualifies", {"GAME.EXE", "readme.txt"}, "Other", "C:\\Games\\Cool\\GAME.EXE"},
      {"tie_goes_to_the_first_in_listing_order", {"b/zeta.exe", "a/alpha.exe"}, "x", "C:\\Games\\Cool\\a\\alpha.exe"},
      {"subfolder_met_before_later_files", {"a/one.exe", "b.exe"}, "x", "C:\\Games\\Cool\\b.exe"},
      {"level_two_is_seen", {"a/b/deep.exe"}, "x", "C:\\Games\\Cool\\a\\b\\deep.exe"},
      {"level_three_is_never_seen", {"a/b/c/deeper.exe"}, "x", std::nullopt},
      {"redist_folders_are_skipped",
       {"_CommonRedist/vc/game.exe", "Redist/game.exe", "DirectX/game.exe"},
       "x",
       std::nullopt},
      {"skipped_only_by_whole_name", {"redistx/tool.exe"}, "x", "C:\\Games\\Cool\\redistx\\tool.exe"},
      {"no_exe_at_all", {"data.pak", "game.exe.txt"}, "x", std::nullopt},
  };
  for (const Case& c : cases) {
    TestMachine machine;
    for (const char* file : c.files) machine.write_file(fs::path("drives/c/Games/Cool") / file, "");
    EXPECT_EQ(pick_game_executable("C:\\Games\\Cool", c.game_name), c.chosen) << c.label;
  }
}

TEST(PickGameExecutable, FoldersAndLinks) {
  TestMachine machine;
  const fs::path game = machine.drive_c() / "Games" / "Linked";
  // A folder named like a program is walked into, never chosen.
  machine.write_file("drives/c/Games/Linked/x.exe/inner.exe", "");
  // A link to a folder is walked like a folder; a link back up makes a loop the depth ends.
  machine.write_file("drives/c/Elsewhere/bin/real.exe", "");
  fs::create_directory_symlink(machine.drive_c() / "Elsewhere", game / "via_link");
  fs::create_directory_symlink(game, game / "x.exe" / "loop");
  std::vector<ExecutableCandidate> found;
  find_game_executables(game_folder("C:\\Games\\Linked"), 0, found, "x");
  std::vector<std::string> paths;
  for (const auto& c : found) paths.push_back(c.path);
  // Inside the loop (level 2) the folders lead to level 3, which is never walked.
  EXPECT_EQ(paths, (std::vector<std::string>{"C:\\Games\\Linked\\via_link\\bin\\real.exe",
                                             "C:\\Games\\Linked\\x.exe\\inner.exe"}));
  EXPECT_EQ(pick_game_executable("C:\\Games\\Missing", "x"), std::nullopt);
}

}  // namespace
