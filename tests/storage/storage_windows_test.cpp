// The storage analyzer on Windows, on folders of the test and the drives wine has: the
// measurements come from the real file system through the Windows file tree.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "system/storage_analyzer/storage_analyzer.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace mykestrix::system {
namespace {

using mykestrix::test::make_file;
using mykestrix::test::utf8_text;

namespace fs = std::filesystem;

class StorageWindows : public ::testing::Test {
 protected:
  test::TempDir dir_{"mk-storage"};
  std::string root_ = utf8_text(dir_.path());
};

TEST_F(StorageWindows, AFolderIsMeasuredOneLevelDeepLargestFirstWithItsWindowsPaths) {
  make_file(dir_.path() / "a.txt", 5);
  make_file(dir_.path() / "sub" / "one.bin", 10);
  make_file(dir_.path() / "sub" / "two.bin", 10);
  make_file(dir_.path() / "sub" / "deeper" / "not-counted.bin", 1000);
  fs::create_directories(dir_.path() / "Empty");
  make_file(dir_.path() / fs::path(u8"Fotos \u00e9t\u00e9") / "p.jpg", 7);

  const auto infos = analyze_folder(root_);
  ASSERT_TRUE(infos.has_value()) << infos.error().to_string();
  ASSERT_EQ(infos->size(), 4u);
  const auto& sub = (*infos)[0];
  EXPECT_EQ(sub.name, "sub");
  EXPECT_EQ(sub.path, root_ + "\\sub");
  EXPECT_EQ(sub.size, 20u);
  EXPECT_EQ(sub.file_count, 2u);
  EXPECT_EQ(sub.folder_count, 1u);
  // A name outside ASCII keeps its own text, not a stand-in.
  EXPECT_EQ((*infos)[1].name, "Fotos \xc3\xa9t\xc3\xa9");
  EXPECT_EQ((*infos)[1].size, 7u);
  EXPECT_EQ((*infos)[2].name, "a.txt");
  EXPECT_EQ((*infos)[2].file_count, 1u);
  EXPECT_EQ((*infos)[3].name, "Empty");
  EXPECT_EQ((*infos)[3].size, 0u);
}

TEST_F(StorageWindows, ManyEntriesMeasuredInParallelKeepTheListingOrderOnTies) {
  // Equal sizes leave the listing's (name) order; every entry is measured once.
  for (int i = 0; i < 200; ++i) make_file(dir_.path() / ("f" + std::to_string(1000 + i)) / "x", 3);
  const auto infos = analyze_folder(root_);
  ASSERT_TRUE(infos.has_value()) << infos.error().to_string();
  ASSERT_EQ(infos->size(), 200u);
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ((*infos)[static_cast<std::size_t>(i)].name, "f" + std::to_string(1000 + i));
    EXPECT_EQ((*infos)[static_cast<std::size_t>(i)].size, 3u);
  }
}

TEST_F(StorageWindows, TheTreeCountsThreeLevelsBelowItsRoot) {
  make_file(dir_.path() / "1.bin", 1);
  make_file(dir_.path() / "a" / "2.bin", 2);
  make_file(dir_.path() / "a" / "b" / "4.bin", 4);
  make_file(dir_.path() / "a" / "b" / "c" / "8.bin", 8);
  const FolderMeasure m = measure_folder_tree(root_);
  EXPECT_EQ(m.size, 7u);
  EXPECT_EQ(m.file_count, 3u);
  EXPECT_EQ(m.folder_count, 3u);
  const FolderMeasure level = measure_folder_level(root_);
  EXPECT_EQ(level.size, 1u);
  EXPECT_EQ(level.folder_count, 1u);
}

TEST_F(StorageWindows, MissingPathsAndFilesAreErrorsAndTheEnvironmentIsExpanded) {
  const auto missing = analyze_folder(root_ + "\\Missing");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().to_string(), "Path not found: " + root_ + "\\Missing");

  make_file(dir_.path() / "file.txt", 3);
  const auto not_a_folder = analyze_folder(root_ + "\\file.txt");
  ASSERT_FALSE(not_a_folder.has_value());
  EXPECT_EQ(not_a_folder.error().to_string().rfind("Failed to read folder " + root_ + "\\file.txt", 0), 0u)
      << not_a_folder.error().to_string();

  EXPECT_EQ(expand_env_path("%NOPE%\\x"), "%NOPE%\\x");
  const char* temp = std::getenv("TEMP");
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(expand_env_path("%TEMP%\\a"), std::string(temp) + "\\a");
}

TEST(StorageWindowsDrives, TheSystemDriveIsListedWithItsSpace) {
  const auto drives = get_drives_info();
  const auto c = std::find_if(drives.begin(), drives.end(), [](const DriveInfo& d) { return d.mount_point == "C:\\"; });
  ASSERT_NE(c, drives.end());
  EXPECT_EQ(c->name, "Local Disk (C:)");
  EXPECT_GT(c->total_space, 0u);
  EXPECT_LE(c->available_space, c->total_space);
  EXPECT_EQ(c->used_space, c->total_space - c->available_space);
  EXPECT_EQ(c->file_system, "NTFS");
}

}  // namespace
}  // namespace mykestrix::system
