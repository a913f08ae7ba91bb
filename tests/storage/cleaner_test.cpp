// The cleaner on real trees in the profile's drives.
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/environment.h"
#include "platform/file_tree.h"
#include "system/cleaner/cleaner.h"
#include "tests/storage/storage_fixture.h"
#include "tests/support/invoke_run.h"

namespace mykestrix::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using Cleaner = StorageTest;

std::string block(const std::string& path, int removed) {
  return "\nCleaning " + path + "...\nRemoved " + std::to_string(removed) + " items\n";
}

bool is_empty_folder(const fs::path& folder) { return fs::is_directory(folder) && fs::is_empty(folder); }

TEST_F(Cleaner, EmptiesTheFoldersAndCountsWhatWentTopDown) {
  const auto temp = platform::get_env("TEMP");
  ASSERT_TRUE(temp.has_value());
  const fs::path tmp = native(*temp);
  make_file(tmp / "a.tmp", 1);
  make_file(tmp / "b.tmp", 1);
  make_file(tmp / "sub" / "1", 1);
  make_file(tmp / "sub" / "2", 1);
  make_file(tmp / "sub" / "3", 1);
  const fs::path other = native(profile_dir) / "Cache";
  make_file(other / "readonly.dat", 4);
  ::chmod((other / "readonly.dat").c_str(), 0444);
  make_file(native(profile_dir) / "Outside" / "sentinel", 1);
  fs::create_directory_symlink(native(profile_dir) / "Outside", other / "link-out");

  auto run = invoke({{"clean_directories", json{{"paths", {"%temp%", "%USERPROFILE%\\Cache", "%TEMP%"}}}.dump()},
                     {"clean_directories", R"({"paths":[]})"},
                     {"clean_directories", R"({"paths":"C:\\x"})"}});
  ASSERT_EQ(run.answers.size(), 3u) << run.err;
  EXPECT_EQ(run.answers[0], (json{{"ok", block(*temp, 3) + block(profile_dir + "\\Cache", 2) + block("%TEMP%", 0)}}));
  EXPECT_EQ(run.answers[1], (json{{"ok", ""}}));
  EXPECT_NE(run.answers[2].value("err", "").find("paths"), std::string::npos) << run.answers[2];
  EXPECT_TRUE(is_empty_folder(tmp)) << "the folder itself stays";
  EXPECT_TRUE(is_empty_folder(other));
  EXPECT_TRUE(fs::exists(native(profile_dir) / "Outside" / "sentinel")) << "the link's target is not entered";
}

TEST_F(Cleaner, WhatCannotBeRemovedStaysAndTheRestGoes) {
  const fs::path folder = native(profile_dir) / "Work";
  make_file(folder / "keep.lock", 1);
  make_file(folder / "gone.txt", 1);
  make_file(folder / "busy" / "in-use.dll", 1);
  make_file(folder / "busy" / "free.txt", 1);
  make_file(folder / "busy" / "more" / "x", 1);
  platform::set_file_tree_failure_hook(
      [](platform::FileTreeOperation op, const fs::path& path) -> std::optional<platform::SysError> {
        if (op == platform::FileTreeOperation::Remove &&
            (path.filename() == "keep.lock" || path.filename() == "in-use.dll"))
          return platform::sys_error(platform::ERROR_ACCESS_DENIED);
        return std::nullopt;
      });
  const std::string log = system::clean_directories({profile_dir + "\\Work"});
  // gone.txt goes; busy cannot go whole, so its walk goes on and takes what it can.
  EXPECT_TRUE(fs::exists(folder / "keep.lock"));
  EXPECT_TRUE(fs::exists(folder / "busy" / "in-use.dll"));
  EXPECT_FALSE(fs::exists(folder / "gone.txt"));
  EXPECT_FALSE(fs::exists(folder / "busy" / "free.txt"));
  EXPECT_FALSE(fs::exists(folder / "busy" / "more"));
  EXPECT_EQ(log.rfind("\nCleaning " + profile_dir + "\\Work...\nRemoved ", 0), 0u) << log;
}

TEST_F(Cleaner, ScanCountsFilesTenLevelsDeepWithoutFollowingLinks) {
  fs::path deep = native(profile_dir) / "Scan";
  for (int level = 1; level < 10; ++level) deep /= "d" + std::to_string(level);
  make_file(deep / "level10.bin", 100);
  make_file(deep / "d10" / "level11.bin", 1000);
  make_file(native(profile_dir) / "Scan" / "top.bin", 5);
  make_file(native(profile_dir) / "Big" / "huge.bin", 50000);
  fs::create_directory_symlink(native(profile_dir) / "Big", native(profile_dir) / "Scan" / "link-out");

  struct Case {
    const char* name;
    std::string path;
    std::uint64_t expected;
  };
  const std::vector<Case> cases = {
      {"deep tree and a link", "%USERPROFILE%\\Scan", 105},
      {"missing folder", "%USERPROFILE%\\Missing", 0},
      {"TEMP in capitals is literal", "%TEMP%", 0},
      {"a placeholder wins over the and split", "%USERPROFILE%\\Scan and C:\\Other", 0},
      {"two pieces that name nothing", "C:\\One and C:\\Two", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(system::scan_directory(c.path), c.expected) << c.name;
}

TEST_F(Cleaner, ResolveCleanPathStopsAtTheFirstRuleThatApplies) {
  platform::set_env("TEMP", "C:\\T");
  platform::set_env("USERPROFILE", "C:\\U");
  struct Case {
    const char* name;
    std::string text, expected;
  };
  const std::vector<Case> cases = {
      {"temp", "%temp%\\x", "C:\\T\\x"},
      {"both: only temp", "%temp%;%USERPROFILE%", "C:\\T;%USERPROFILE%"},
      {"profile", "%USERPROFILE%\\x", "C:\\U\\x"},
      {"capitals stay", "%TEMP%", "%TEMP%"},
      {"joined pieces", " C:\\a and  %TEMP%\\b ", "C:\\a;%TEMP%\\b"},
  };
  for (const auto& c : cases) EXPECT_EQ(system::resolve_clean_path(c.text), c.expected) << c.name;
}

}  // namespace
}  // namespace mykestrix::test
