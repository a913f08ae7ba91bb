// The storage analyzer on real trees in the profile's drives.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/environment.h"
#include "platform/file_tree.h"
#include "system/storage_analyzer/storage_analyzer.h"
#include "tests/storage/storage_fixture.h"
#include "tests/support/invoke_run.h"

namespace mykestrix::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using system::FolderInfo;

json folder(const std::string& name, const std::string& path, std::uint64_t size, std::uint64_t files,
            std::uint64_t folders) {
  return {{"name", name}, {"path", path}, {"size", size}, {"file_count", files}, {"folder_count", folders}};
}

json as_json(const std::vector<FolderInfo>& infos) {
  json array = json::array();
  for (const auto& info : infos) array.push_back(json(system::folder_info_json(info)));
  return array;
}

using StorageAnalyzer = StorageTest;

TEST_F(StorageAnalyzer, AnalyzeFolderMeasuresEachEntryOneLevelDeepLargestFirst) {
  const std::string downloads = profile_dir + "\\Downloads";
  make_file(native(downloads) / "a.txt", 5);
  make_file(native(downloads) / "sub" / "one.bin", 10);
  make_file(native(downloads) / "sub" / "two.bin", 10);
  make_file(native(downloads) / "sub" / "deeper" / "not-counted.bin", 1000);
  fs::create_directories(native(profile_dir) / "Empty");
  make_file(native(profile_dir) / "file.txt", 3);

  auto run = invoke({{"analyze_folder", R"({"path":"%USERPROFILE%\\Downloads"})"},
                     {"analyze_folder", R"({"path":"%USERPROFILE%\\Empty"})"},
                     {"analyze_folder", R"({"path":"%USERPROFILE%\\Missing"})"},
                     {"analyze_folder", R"({"path":"%USERPROFILE%\\file.txt"})"},
                     {"analyze_folder", R"({"path":"%NOPE%\\x"})"}});
  ASSERT_EQ(run.answers.size(), 5u) << run.err;
  EXPECT_EQ(
      run.answers[0],
      (json{{"ok", {folder("sub", downloads + "\\sub", 20, 2, 1), folder("a.txt", downloads + "\\a.txt", 5, 1, 0)}}}));
  EXPECT_EQ(run.answers[1], (json{{"ok", json::array()}}));
  EXPECT_EQ(run.answers[2], (json{{"err", "Path not found: " + profile_dir + "\\Missing"}}));
  const std::string not_a_folder = run.answers[3].value("err", "");
  EXPECT_EQ(not_a_folder.rfind("Failed to read folder " + profile_dir + "\\file.txt: ", 0), 0u) << not_a_folder;
  EXPECT_EQ(run.answers[4], (json{{"err", "Path not found: %NOPE%\\x"}}));
}

TEST_F(StorageAnalyzer, CommonFoldersAreMeasuredThreeLevelsDeepInTableOrderOnTies) {
  const fs::path home = native(profile_dir);
  make_file(home / "Downloads" / "a" / "b" / "level3.bin", 7);
  make_file(home / "Downloads" / "a" / "b" / "c" / "level4.bin", 100);
  make_file(home / "Documents" / "doc.txt", 7);
  make_file(home / "Music" / "song.mp3", 40);
  const auto temp = platform::get_env("TEMP");
  ASSERT_TRUE(temp.has_value());
  make_file(native(*temp) / "t.tmp", 2);
  fs::remove_all(home / "Videos");

  const json answer = as_json(system::get_common_folders_size());
  std::vector<std::string> names;
  for (const auto& row : answer) names.push_back(row["name"]);
  // Videos is gone; Downloads and Documents tie at 7 and keep table order.
  ASSERT_GE(names.size(), 4u) << answer;
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
            (std::vector<std::string>{"Music", "Downloads", "Documents"}));
  EXPECT_EQ(std::count(names.begin(), names.end(), "Videos"), 0);
  for (const auto& row : answer) {
    if (row["name"] == "Downloads") {
      EXPECT_EQ(row, folder("Downloads", profile_dir + "\\Downloads", 7, 1, 3)) << "level 4 is not counted";
    }
    if (row["name"] == "Temp") {
      EXPECT_EQ(row["path"], *temp);
    }
  }
  // Temp lies inside AppData/Local and is counted in both.
  const auto local =
      std::find_if(answer.begin(), answer.end(), [](const json& r) { return r["name"] == "AppData/Local"; });
  ASSERT_NE(local, answer.end()) << answer;
  EXPECT_GE((*local)["size"].get<std::uint64_t>(), 2u);
}

TEST_F(StorageAnalyzer, ExpandEnvPathReplacesOnlyItsFourPlaceholders) {
  platform::set_env("USERPROFILE", "C:\\U");
  platform::set_env("TEMP", "C:\\T");
  platform::set_env("APPDATA", "C:\\R");
  platform::set_env("LOCALAPPDATA", "C:\\L");
  struct Case {
    const char* name;
    std::string text, expected;
  };
  const std::vector<Case> cases = {
      {"profile twice", "%USERPROFILE%\\a;%USERPROFILE%", "C:\\U\\a;C:\\U"},
      {"both temp forms", "%TEMP%|%temp%", "C:\\T|C:\\T"},
      {"mixed case stays", "%Temp%\\x", "%Temp%\\x"},
      {"roaming and local", "%APPDATA%+%LOCALAPPDATA%", "C:\\R+C:\\L"},
      {"other variables stay", "%WINDIR%\\x", "%WINDIR%\\x"},
  };
  for (const auto& c : cases) EXPECT_EQ(system::expand_env_path(c.text), c.expected) << c.name;
  platform::unset_env("TEMP");
  machine.set_setting("environment", {{"TEMP", nullptr}});
  EXPECT_EQ(system::expand_env_path("%TEMP%\\x"), "%TEMP%\\x") << "unset variable";
}

TEST_F(StorageAnalyzer, AnalyzeDriveListsTheRootsFoldersButNotDollarOnesOrFiles) {
  const fs::path c = machine.drive_c();
  make_file(c / "$Recycle.Bin" / "junk", 50);
  make_file(c / "System Volume Information" / "x", 50);
  make_file(c / "system volume information" / "y", 1);
  make_file(c / "pagefile.sys", 999);
  make_file(c / "Data" / "big.bin", 30);
  fs::create_directories(c / "Data" / "inner");

  const auto answer = system::analyze_drive("C");
  ASSERT_TRUE(answer.has_value()) << answer.error().to_string();
  std::vector<std::string> names;
  for (const auto& info : *answer) names.push_back(info.name);
  EXPECT_EQ(std::count(names.begin(), names.end(), "$Recycle.Bin"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "System Volume Information"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "system volume information"), 1) << "the name matches exactly";
  EXPECT_EQ(std::count(names.begin(), names.end(), "pagefile.sys"), 0);
  ASSERT_FALSE(answer->empty());
  EXPECT_EQ(json(system::folder_info_json(answer->front())), folder("Data", "C:\\Data", 30, 1, 1));

  const auto missing = system::analyze_drive("Q");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().to_string(), "Path not found: Q:\\");
}

TEST_F(StorageAnalyzer, UnreadableFoldersAreSkippedAndLinksAreNotEntered) {
  const fs::path home = native(profile_dir);
  make_file(home / "Outside" / "huge.bin", 500);
  make_file(home / "Pictures" / "ok.png", 4);
  make_file(home / "Pictures" / "locked" / "secret.png", 8);
  fs::create_directory_symlink(home / "Outside", home / "Pictures" / "link");
  platform::set_file_tree_failure_hook(
      [](platform::FileTreeOperation op, const fs::path& path) -> std::optional<platform::SysError> {
        if (op == platform::FileTreeOperation::List && path.filename() == "locked")
          return platform::sys_error(platform::ERROR_ACCESS_DENIED);
        return std::nullopt;
      });
  const json answer = as_json(system::get_common_folders_size());
  const auto pictures =
      std::find_if(answer.begin(), answer.end(), [](const json& r) { return r["name"] == "Pictures"; });
  ASSERT_NE(pictures, answer.end()) << answer;
  // The locked folder and the link each count as a folder; neither's content is counted.
  EXPECT_EQ(*pictures, folder("Pictures", profile_dir + "\\Pictures", 4, 1, 2));

  const auto level = system::analyze_folder(profile_dir + "\\Pictures");
  ASSERT_TRUE(level.has_value());
  EXPECT_EQ(as_json(*level), (json{folder("link", profile_dir + "\\Pictures\\link", 500, 1, 0),
                                   folder("ok.png", profile_dir + "\\Pictures\\ok.png", 4, 1, 0),
                                   folder("locked", profile_dir + "\\Pictures\\locked", 0, 0, 0)}));
}

TEST_F(StorageAnalyzer, DrivesComeFromTheProfileWithTheirSpaceOrZeros) {
  fs::create_directories(machine.root() / "drives" / "e");
  fs::create_directories(machine.root() / "drives" / "f");
  std::ofstream(machine.root() / "volumes.json") << R"({"e": {"available": 5000, "total": 4000}, "f": {"error": 21}})";
  json drives = json::array();
  for (const auto& d : system::get_drives_info()) drives.push_back(json(system::drive_info_json(d)));
  ASSERT_EQ(drives.size(), 3u) << drives;
  EXPECT_EQ(drives[0]["name"], "Local Disk (C:)");
  EXPECT_EQ(drives[0]["mount_point"], "C:\\");
  EXPECT_GT(drives[0]["total_space"].get<std::uint64_t>(), 0u) << "C is measured from its folder";
  EXPECT_EQ(drives[0]["used_space"].get<std::uint64_t>(),
            drives[0]["total_space"].get<std::uint64_t>() - drives[0]["available_space"].get<std::uint64_t>());
  EXPECT_EQ(drives[1], (json{{"name", "Local Disk (E:)"},
                             {"mount_point", "E:\\"},
                             {"total_space", 4000},
                             {"available_space", 5000},
                             {"used_space", 0},
                             {"file_system", "NTFS"}}));
  EXPECT_EQ(drives[2], (json{{"name", "Local Disk (F:)"},
                             {"mount_point", "F:\\"},
                             {"total_space", 0},
                             {"available_space", 0},
                             {"used_space", 0},
                             {"file_system", "NTFS"}}));
}

}  // namespace
}  // namespace mykestrix::test
