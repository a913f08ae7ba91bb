// Known folders from SHGetKnownFolderPath, and path text that is the system's own.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/environment.h"
#include "platform/paths.h"
#include "tests/support/temp_dir.h"

namespace mykestrix::platform {
namespace {

bool ends_with_folder(const std::string& path, std::string_view tail) {
  if (path.size() < tail.size()) return false;
  const std::string end = path.substr(path.size() - tail.size());
  for (std::size_t i = 0; i < tail.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(end[i])) != std::tolower(static_cast<unsigned char>(tail[i])))
      return false;
  return true;
}

TEST(WindowsPaths, SystemFoldersExistAndAreWhereWindowsPutsThem) {
  struct Case {
    KnownFolder folder;
    std::string tail;
  };
  const Case cases[] = {
      {KnownFolder::Profile, ""},
      {KnownFolder::RoamingAppData, "\\AppData\\Roaming"},
      {KnownFolder::LocalAppData, "\\AppData\\Local"},
      {KnownFolder::ProgramFiles, "\\Program Files"},
      {KnownFolder::ProgramFilesX86, "\\Program Files (x86)"},
      {KnownFolder::ProgramData, "\\ProgramData"},
      {KnownFolder::Windows, "\\Windows"},
      {KnownFolder::System32, "\\Windows\\System32"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    auto found = lookup_known_folder(c.folder);
    ASSERT_TRUE(found) << std::hex << found.error();
    EXPECT_EQ(known_folder(c.folder), *found);
    EXPECT_TRUE(ends_with_folder(*found, c.tail)) << *found;
    EXPECT_TRUE(std::filesystem::is_directory(to_native(*found))) << *found;
  }
  EXPECT_TRUE(std::filesystem::exists(to_native(known_folder(KnownFolder::System32)) / "cmd.exe"));
  EXPECT_EQ(known_folder(KnownFolder::Windows), *get_env("SystemRoot"));
}

TEST(WindowsPaths, ApplicationFoldersAreBelowTheUsersFolders) {
  const std::string roaming = known_folder(KnownFolder::RoamingAppData);
  const std::string local = known_folder(KnownFolder::LocalAppData);
  EXPECT_EQ(known_folder(KnownFolder::AppData), roaming + "\\KestrixWorks.MyKestrixV1");
  EXPECT_EQ(known_folder(KnownFolder::AppLocalData), local + "\\KestrixWorks.MyKestrixV1");
  EXPECT_EQ(known_folder(KnownFolder::AppLog), local + "\\KestrixWorks.MyKestrixV1\\logs");
  EXPECT_EQ(known_folder(KnownFolder::Temp), local + "\\Temp");
  EXPECT_TRUE(ends_with_folder(known_folder(KnownFolder::Documents), "\\Documents"));
}

TEST(WindowsPaths, PathTextIsTheSystemsOwn) {
  test::TempDir folder("mk-paths");
  const auto windows_text = to_windows(folder.path());
  ASSERT_TRUE(windows_text);
  const std::string name =
      "\xC3\xBCn\xC3\xAF c\xC3\xB6"
      "d\xC3\xA9.txt";
  const auto file = to_native(windows_path_join(*windows_text, name));
  std::ofstream(file) << "x";
  ASSERT_TRUE(std::filesystem::exists(file));
  bool listed = false;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    listed = listed || to_windows(entry.path()) == windows_path_join(*windows_text, name);
  EXPECT_TRUE(listed) << "the name did not come back as written";
  EXPECT_EQ(to_windows(std::filesystem::path("relative\\x")), std::nullopt);
}

}  // namespace
}  // namespace mykestrix::platform
