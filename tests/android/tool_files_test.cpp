// Finding the shipped casting tools and the per-user adb copy, on real folders.
#include <gtest/gtest.h>

#include <fstream>

#include "android/tool_files.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace mykestrix::android {
namespace {

using test::read_file;
using test::TempDir;

void write(const fs::path& file, std::string_view content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << content;
}

// Runs with the current folder in a temp tree of its own, put back afterwards.
class ToolFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    fs::create_directories(cwd_);
    fs::current_path(cwd_);
  }
  void TearDown() override { fs::current_path(previous_); }

  TempDir dir_{"mk-android-files"};
  fs::path r_ = dir_.path() / "R";
  fs::path cwd_ = dir_.path() / "C";
  fs::path previous_;
};

struct SearchCase {
  std::string name;
  std::vector<std::string> present;  // relative to the temp tree
  std::string found;                 // "" : not found
};

class ToolSearch : public ToolFiles, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(ToolSearch, TakesTheFirstCandidateThatExists) {
  for (const auto& file : GetParam().present) write(dir_.path() / file, "x");
  auto found = resolve_mirror_tool_file(r_, "kxmirror.exe");
  if (GetParam().found.empty()) {
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().to_string(), "Resource not found: kxmirror.exe");
    return;
  }
  ASSERT_TRUE(found) << found.error().to_string();
  EXPECT_EQ(fs::weakly_canonical(*found), fs::weakly_canonical(dir_.path() / GetParam().found));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToolSearch,
    ::testing::Values(
        SearchCase{"kxmirror_folder_before_resource_root",
                   {"R/kxmirror.exe", "R/tools/kxmirror/kxmirror.exe", "C/resources/tools/kxmirror/kxmirror.exe"},
                   "R/tools/kxmirror/kxmirror.exe"},
        SearchCase{"tools_before_root", {"R/kxmirror.exe", "R/tools/kxmirror.exe"}, "R/tools/kxmirror.exe"},
        SearchCase{"resource_root", {"R/kxmirror.exe", "C/resources/tools/kxmirror/kxmirror.exe"}, "R/kxmirror.exe"},
        SearchCase{"current_folder_kxmirror",
                   {"C/resources/kxmirror.exe", "C/resources/tools/kxmirror/kxmirror.exe"},
                   "C/resources/tools/kxmirror/kxmirror.exe"},
        SearchCase{"current_folder_tools",
                   {"C/resources/kxmirror.exe", "C/resources/tools/kxmirror.exe"},
                   "C/resources/tools/kxmirror.exe"},
        SearchCase{"current_folder_resources", {"C/resources/kxmirror.exe"}, "C/resources/kxmirror.exe"},
        SearchCase{"a_folder_counts", {"R/tools/kxmirror.exe/inner"}, "R/tools/kxmirror.exe"},
        SearchCase{"nowhere", {"R/tools/kxmirror/other.exe"}, ""}),
    [](const auto& tc) { return tc.param.name; });

TEST_F(ToolFiles, AFailingResourceFolderFailsTheSearchEvenWithTheFileUnderTheCurrentFolder) {
  write(cwd_ / "resources" / "kxmirror.exe", "x");
  auto found = resolve_mirror_tool_file(std::unexpected(std::string("no app handle")), "kxmirror.exe");
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().to_string(), "Failed to get resource dir: no app handle");
}

TEST_F(ToolFiles, TheRuntimeCopyIsMadeOnceFromTheFolderWhereAdbWasFound) {
  write(cwd_ / "resources" / "tools" / "adb.exe", "adb v1");
  write(cwd_ / "resources" / "tools" / "AdbWinApi.dll", "api");
  write(r_ / "AdbWinUsbApi.dll", "not beside adb");
  const fs::path runtime = dir_.path() / "Temp" / "MyKestrix" / "adb-runtime";

  auto adb = prepare_adb_runtime(r_, runtime);
  ASSERT_TRUE(adb) << adb.error().to_string();
  EXPECT_EQ(*adb, runtime / "adb.exe");
  EXPECT_EQ(read_file(runtime / "adb.exe"), "adb v1");
  EXPECT_EQ(read_file(runtime / "AdbWinApi.dll"), "api");
  EXPECT_FALSE(fs::exists(runtime / "AdbWinUsbApi.dll")) << "the DLLs come from adb's own folder only";

  // A newer shipped adb does not replace the copy once made.
  write(cwd_ / "resources" / "tools" / "adb.exe", "adb v2");
  ASSERT_TRUE(prepare_adb_runtime(r_, runtime));
  EXPECT_EQ(read_file(runtime / "adb.exe"), "adb v1");
}

TEST_F(ToolFiles, TheRuntimeStepFailsWhenAdbShipsNowhereOrTheFolderCannotBeMade) {
  auto missing = prepare_adb_runtime(r_, dir_.path() / "runtime");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().to_string(), "Resource not found: adb.exe");

  write(r_ / "adb.exe", "adb");
  write(dir_.path() / "blocker", "a file where the folder should be");
  auto blocked = prepare_adb_runtime(r_, dir_.path() / "blocker" / "adb-runtime");
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().to_string().starts_with("Failed to create ADB runtime directory: "))
      << blocked.error().to_string();
}

}  // namespace
}  // namespace mykestrix::android
