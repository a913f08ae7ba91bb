// Windows path text mapped into a machine profile of the test's own, the known folders and
// the Windows-style environment answered from it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/environment.h"
#include "platform/paths.h"
#include "tests/support/test_machine.h"

namespace fs = std::filesystem;

namespace mykestrix::platform {
namespace {

using test::TestMachine;

struct MapCase {
  const char* windows;
  const char* native;  // relative to the profile, or absolute when it starts with "/"
};

TEST(Paths, MapsWindowsTextIntoTheProfileDrives) {
  TestMachine machine;
  machine.write_file("drives/c/Users/tester/Documents/Report.TXT", "x");
  machine.write_file("drives/d/Games/a.bin", "x");
  const MapCase cases[] = {
      {"C:\\Users\\tester\\Documents", "drives/c/Users/tester/Documents"},
      {"c:/Users/tester/Documents", "drives/c/Users/tester/Documents"},
      {"C:\\USERS\\TESTER\\documents\\report.txt", "drives/c/Users/tester/Documents/Report.TXT"},
      {"\\\\?\\C:\\Users\\tester", "drives/c/Users/tester"},
      {"D:\\Games\\a.bin", "drives/d/Games/a.bin"},
      {"d:\\games\\A.BIN", "drives/d/Games/a.bin"},
      {"C:\\Windows\\system32\\not-there.exe", "drives/c/Windows/System32/not-there.exe"},
      {"C:\\Missing\\Deeper\\File", "drives/c/Missing/Deeper/File"},
      {"C:\\Users\\.\\tester\\..\\tester\\Documents\\", "drives/c/Users/tester/Documents"},
      {"C:\\", "drives/c"},
      {"\\Windows\\System32", "drives/c/Windows/System32"},
      {"\\\\server\\share\\f.txt", "unc/server/share/f.txt"},
      {"\\\\?\\UNC\\server\\share\\f.txt", "unc/server/share/f.txt"},
      {"/tmp/already/native", "/tmp/already/native"},
  };
  for (const MapCase& c : cases) {
    const std::string expected = c.native[0] == '/' ? std::string(c.native) : (machine.root() / c.native).string();
    EXPECT_EQ(to_native(c.windows).string(), expected) << "windows: " << c.windows;
  }
  EXPECT_TRUE(to_native("").empty());
  EXPECT_EQ(to_native("relative\\part"), fs::path("relative/part"));  // stays relative to the working folder
}

TEST(Paths, MapsProfilePathsBackToWindowsText) {
  TestMachine machine;
  EXPECT_EQ(to_windows(machine.root() / "drives/c/Users/tester/Documents"), "C:\\Users\\tester\\Documents");
  EXPECT_EQ(to_windows(machine.root() / "drives/d"), "D:\\");
  EXPECT_EQ(to_windows(machine.root() / "unc/server/share/x"), "\\\\server\\share\\x");
  EXPECT_EQ(to_windows("/etc/hosts"), std::nullopt);
  EXPECT_EQ(to_windows(machine.root() / "registry.json"), std::nullopt);
  for (const char* text : {"C:\\Program Files (x86)\\Tool\\t.exe", "E:\\a b\\c", "C:\\ProgramData"}) {
    EXPECT_EQ(to_windows(to_native(text)), text);
  }
}

TEST(Paths, JoinsWindowsComponentsWithOneBackslash) {
  EXPECT_EQ(windows_path_join("C:\\Windows", "System32"), "C:\\Windows\\System32");
  EXPECT_EQ(windows_path_join("C:\\Windows\\", "\\System32"), "C:\\Windows\\System32");
  EXPECT_EQ(windows_path_join("C:\\Windows", ""), "C:\\Windows");
}

TEST(Paths, KnownFoldersAreWhereWindowsPutsThem) {
  TestMachine machine("alice");
  const std::pair<KnownFolder, const char*> cases[] = {
      {KnownFolder::Profile, "C:\\Users\\alice"},
      {KnownFolder::Documents, "C:\\Users\\alice\\Documents"},
      {KnownFolder::RoamingAppData, "C:\\Users\\alice\\AppData\\Roaming"},
      {KnownFolder::LocalAppData, "C:\\Users\\alice\\AppData\\Local"},
      {KnownFolder::Temp, "C:\\Users\\alice\\AppData\\Local\\Temp"},
      {KnownFolder::AppData, "C:\\Users\\alice\\AppData\\Roaming\\KestrixWorks.MyKestrixV1"},
      {KnownFolder::AppLocalData, "C:\\Users\\alice\\AppData\\Local\\KestrixWorks.MyKestrixV1"},
      {KnownFolder::AppLog, "C:\\Users\\alice\\AppData\\Local\\KestrixWorks.MyKestrixV1\\logs"},
      {KnownFolder::ProgramFiles, "C:\\Program Files"},
      {KnownFolder::ProgramFilesX86, "C:\\Program Files (x86)"},
      {KnownFolder::ProgramData, "C:\\ProgramData"},
      {KnownFolder::Windows, "C:\\Windows"},
      {KnownFolder::System32, "C:\\Windows\\System32"},
  };
  for (const auto& [folder, text] : cases) EXPECT_EQ(known_folder(folder), text);
  // The profile has the user's folders and the Windows folders.
  for (KnownFolder folder : {KnownFolder::Documents, KnownFolder::RoamingAppData, KnownFolder::Temp,
                             KnownFolder::System32, KnownFolder::ProgramFiles, KnownFolder::ProgramData}) {
    EXPECT_TRUE(fs::is_directory(to_native(known_folder(folder)))) << known_folder(folder);
  }
}

TEST(Environment, WindowsVariablesComeFromTheProfileUnlessSet) {
  TestMachine machine("bob");
  for (const char* name : {"USERPROFILE", "APPDATA", "LOCALAPPDATA", "TEMP", "SystemRoot", "windir", "ProgramFiles",
                           "ProgramFiles(x86)", "ProgramData", "COMPUTERNAME", "USERNAME"}) {
    unset_env(name);
  }
  machine.set_setting("computer_name", "KX-LAPTOP");
  EXPECT_EQ(get_env("USERPROFILE"), "C:\\Users\\bob");
  EXPECT_EQ(get_env("APPDATA"), "C:\\Users\\bob\\AppData\\Roaming");
  EXPECT_EQ(get_env("LOCALAPPDATA"), "C:\\Users\\bob\\AppData\\Local");
  EXPECT_EQ(get_env("TEMP"), "C:\\Users\\bob\\AppData\\Local\\Temp");
  EXPECT_EQ(get_env("SystemRoot"), "C:\\Windows");
  EXPECT_EQ(get_env("SYSTEMROOT"), "C:\\Windows");  // names are case-insensitive on Windows
  EXPECT_EQ(get_env("windir"), "C:\\Windows");
  EXPECT_EQ(get_env("ProgramFiles(x86)"), "C:\\Program Files (x86)");
  EXPECT_EQ(get_env("USERNAME"), "bob");
  EXPECT_EQ(get_env("COMPUTERNAME"), "KX-LAPTOP");

  set_env("SystemRoot", "D:\\Win");
  EXPECT_EQ(get_env("SystemRoot"), "D:\\Win");
  unset_env("SystemRoot");
  EXPECT_EQ(get_env("SystemRoot"), "C:\\Windows");

  set_env("MK_TEST_PLAIN", "1");
  EXPECT_EQ(get_env("MK_TEST_PLAIN"), "1");
  EXPECT_EQ(get_env("mk_test_plain"), std::nullopt);  // only the Windows-style names fold case
  unset_env("MK_TEST_PLAIN");
  EXPECT_EQ(get_env("MK_TEST_PLAIN"), std::nullopt);
  EXPECT_EQ(get_env("NO_SUCH_VARIABLE_HERE"), std::nullopt);
  EXPECT_EQ(get_env("A=B"), std::nullopt);
}

TEST(Environment, TheProfileSetsOrRemovesVariablesBelowTheProcesssOwn) {
  TestMachine machine("dora");
  for (const char* name : {"SystemRoot", "COMPUTERNAME", "MK_PROFILE_VAR"}) unset_env(name);
  machine.set_setting("environment", {{"SystemRoot", nullptr}, {"computername", nullptr}, {"MK_PROFILE_VAR", "x"}});
  EXPECT_EQ(get_env("SystemRoot"), std::nullopt);
  EXPECT_EQ(get_env("SYSTEMROOT"), std::nullopt);
  EXPECT_EQ(get_env("COMPUTERNAME"), std::nullopt);
  EXPECT_EQ(get_env("MK_PROFILE_VAR"), "x");
  EXPECT_EQ(get_env("windir"), "C:\\Windows") << "only the named variables change";
  EXPECT_EQ(expand_env_strings("%SystemRoot%\\System32"), "%SystemRoot%\\System32");
  set_env("SystemRoot", "D:\\Win");
  EXPECT_EQ(get_env("SystemRoot"), "D:\\Win") << "the process's own value wins";
  unset_env("SystemRoot");
}

TEST(Paths, KnownFolderLookupFailsWhereTheProfileSaysSo) {
  TestMachine machine("erin");
  EXPECT_EQ(lookup_known_folder(KnownFolder::Documents), "C:\\Users\\erin\\Documents");
  machine.set_setting("known_folders", {{"Documents", nullptr}});
  EXPECT_EQ(lookup_known_folder(KnownFolder::Documents), std::unexpected(KNOWN_FOLDER_NOT_FOUND));
  EXPECT_EQ(lookup_known_folder(KnownFolder::Profile), "C:\\Users\\erin");
}

TEST(Environment, ExpandsPercentNames) {
  TestMachine machine("carol");
  unset_env("USERPROFILE");
  unset_env("SystemRoot");
  EXPECT_EQ(expand_env_strings("%USERPROFILE%\\Documents"), "C:\\Users\\carol\\Documents");
  EXPECT_EQ(expand_env_strings("%SystemRoot%\\System32\\%NOPE_NOT_SET%\\x"),
            "C:\\Windows\\System32\\%NOPE_NOT_SET%\\x");
  EXPECT_EQ(expand_env_strings("100% sure"), "100% sure");
  EXPECT_EQ(expand_env_strings("%%"), "%%");
}

}  // namespace
}  // namespace mykestrix::platform
