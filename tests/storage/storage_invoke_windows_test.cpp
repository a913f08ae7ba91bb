// The storage analyzer's and the cleaner's commands through mykestrix-invoke.exe on Windows
// itself, on folders of the test: the answers as the page reads them, the placeholders from
// the harness's own environment, and what the cleaner can and cannot remove on Windows (a
// read-only file goes, a file another program holds open stays), and the drives with the space
// the system reports for them.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/windows/win32.h"
#include "tests/support/invoke_run.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace mykestrix::system {
namespace {

using mykestrix::test::make_file;
using mykestrix::test::utf8_text;

namespace fs = std::filesystem;
using nlohmann::json;

json folder(const std::string& name, const std::string& path, std::uint64_t size, std::uint64_t files,
            std::uint64_t folders) {
  return {{"name", name}, {"path", path}, {"size", size}, {"file_count", files}, {"folder_count", folders}};
}

std::string block(const std::string& path, int removed) {
  return "\nCleaning " + path + "...\nRemoved " + std::to_string(removed) + " items\n";
}

bool is_empty_folder(const fs::path& path) { return fs::is_directory(path) && fs::is_empty(path); }

class StorageInvokeWindows : public ::testing::Test {
 protected:
  test::TempDir dir_{"mk-storage-invoke"};
  std::string root_ = utf8_text(dir_.path());

  // The commands in one run, with the profile and temp folders of the test.
  test::InvokeRun invoke(const std::vector<std::pair<std::string, std::string>>& commands) {
    return test::invoke(commands, {{"USERPROFILE", root_ + "\\Profile"}, {"TEMP", root_ + "\\Temp"}});
  }
};

TEST_F(StorageInvokeWindows, AnalyzeFolderMeasuresOneLevelDeepAndNamesWhatItCannotRead) {
  const fs::path downloads = dir_.path() / "Profile" / "Downloads";
  make_file(downloads / "a.txt", 5);
  make_file(downloads / "sub" / "one.bin", 10);
  make_file(downloads / "sub" / "two.bin", 10);
  make_file(downloads / "sub" / "deeper" / "not-counted.bin", 1000);
  make_file(downloads / fs::path(u8"\u00e9t\u00e9") / "p.jpg", 7);
  fs::create_directories(dir_.path() / "Profile" / "Empty");
  make_file(dir_.path() / "Profile" / "file.txt", 3);
  const std::string profile = root_ + "\\Profile";

  auto run = invoke({{"analyze_folder", R"({"path":"%USERPROFILE%\\Downloads"})"},
                     {"analyze_folder", json{{"path", profile + "\\Empty"}}.dump()},
                     {"analyze_folder", R"({"path":"%USERPROFILE%\\Missing"})"},
                     {"analyze_folder", R"({"path":"%USERPROFILE%\\file.txt"})"},
                     {"analyze_folder", R"({"path":"%NOPE%\\x"})"}});
  ASSERT_EQ(run.answers.size(), 5u) << run.err;
  const std::string d = profile + "\\Downloads";
  EXPECT_EQ(run.answers[0], (json{{"ok",
                                   {folder("sub", d + "\\sub", 20, 2, 1),
                                    folder("\xc3\xa9t\xc3\xa9", d + "\\\xc3\xa9t\xc3\xa9", 7, 1, 0),
                                    folder("a.txt", d + "\\a.txt", 5, 1, 0)}}}));
  EXPECT_EQ(run.answers[1], (json{{"ok", json::array()}}));
  EXPECT_EQ(run.answers[2], (json{{"err", "Path not found: " + profile + "\\Missing"}}));
  const std::string not_a_folder = run.answers[3].value("err", "");
  EXPECT_TRUE(not_a_folder.starts_with("Failed to read folder " + profile + "\\file.txt: ")) << run.answers[3];
  EXPECT_EQ(run.answers[4], (json{{"err", "Path not found: %NOPE%\\x"}}));
}

TEST_F(StorageInvokeWindows, CleanEmptiesTheFoldersAndCountsWhatWentTopDown) {
  const fs::path temp = dir_.path() / "Temp";
  make_file(temp / "a.tmp", 1);
  make_file(temp / "b.tmp", 1);
  for (const char* name : {"1", "2", "3"}) make_file(temp / "sub" / name, 1);
  const fs::path cache = dir_.path() / "Profile" / "Cache";
  make_file(cache / "readonly.dat", 4);
  ASSERT_TRUE(::SetFileAttributesW((cache / "readonly.dat").c_str(), FILE_ATTRIBUTE_READONLY));
  make_file(cache / "inner" / "x", 1);

  auto run = invoke({{"clean_directories", json{{"paths", {"%temp%", "%USERPROFILE%\\Cache", "%TEMP%"}}}.dump()},
                     {"clean_directories", R"({"paths":[]})"},
                     {"clean_directories", json{{"paths", {root_ + "\\Missing"}}}.dump()},
                     {"clean_directories", R"({"paths":"C:\\x"})"}});
  ASSERT_EQ(run.answers.size(), 4u) << run.err;
  // Three in Temp (the subfolder goes whole); the read-only file and the folder in Cache.
  EXPECT_EQ(run.answers[0], (json{{"ok", block(root_ + "\\Temp", 3) + block(root_ + "\\Profile\\Cache", 2) +
                                             block("%TEMP%", 0)}}));
  EXPECT_EQ(run.answers[1], (json{{"ok", ""}}));
  EXPECT_EQ(run.answers[2], (json{{"ok", block(root_ + "\\Missing", 0)}}));
  EXPECT_TRUE(run.answers[3].value("err", "").starts_with("invalid args `paths`")) << run.answers[3];
  EXPECT_TRUE(is_empty_folder(temp)) << "the folder itself stays";
  EXPECT_TRUE(is_empty_folder(cache));
}

TEST_F(StorageInvokeWindows, AFileHeldOpenStaysAndTheRestGoes) {
  const fs::path work = dir_.path() / "Work";
  make_file(work / "gone.txt", 1);
  make_file(work / "busy" / "in-use.dll", 1);
  make_file(work / "busy" / "free.txt", 1);
  make_file(work / "busy" / "more" / "x", 1);
  // Held as a running program holds its files: others may read it, none may delete it.
  HANDLE held = ::CreateFileW((work / "busy" / "in-use.dll").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  auto run = invoke({{"clean_directories", json{{"paths", {root_ + "\\Work"}}}.dump()}});
  ::CloseHandle(held);
  ASSERT_EQ(run.answers.size(), 1u) << run.err;
  const std::string log = run.answers[0].value("ok", "");
  EXPECT_TRUE(log.starts_with("\nCleaning " + root_ + "\\Work...\nRemoved ")) << run.answers[0];
  EXPECT_TRUE(log.ends_with(" items\n")) << log;
  EXPECT_NE(log, block(root_ + "\\Work", 0)) << "what could go was counted";
  EXPECT_TRUE(fs::exists(work / "busy" / "in-use.dll"));
  EXPECT_FALSE(fs::exists(work / "gone.txt"));
  EXPECT_FALSE(fs::exists(work / "busy" / "free.txt"));
  EXPECT_FALSE(fs::exists(work / "busy" / "more"));
}

TEST_F(StorageInvokeWindows, ScanCountsFilesTenLevelsDeep) {
  fs::path deep = dir_.path() / "Profile" / "Scan";
  for (int level = 1; level < 10; ++level) deep /= "d" + std::to_string(level);
  make_file(deep / "level10.bin", 100);
  make_file(deep / "d10" / "level11.bin", 1000);
  make_file(dir_.path() / "Profile" / "Scan" / "top.bin", 5);
  struct Case {
    const char* name;
    std::string path;
    std::uint64_t bytes;
  };
  const std::vector<Case> cases{
      {"a deep tree", "%USERPROFILE%\\Scan", 105},
      {"the same by its full path", root_ + "\\Profile\\Scan", 105},
      {"a missing folder", "%USERPROFILE%\\Missing", 0},
      {"TEMP in capitals is literal", "%TEMP%", 0},
  };
  std::vector<std::pair<std::string, std::string>> commands;
  for (const auto& c : cases) commands.emplace_back("scan_directory", json{{"path", c.path}}.dump());
  auto run = invoke(commands);
  ASSERT_EQ(run.answers.size(), cases.size()) << run.err;
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(run.answers[i], (json{{"ok", cases[i].bytes}})) << cases[i].name;
}

TEST_F(StorageInvokeWindows, DrivesAreTheLettersWithAVolumeWithTheSystemsSpace) {
  struct Space {
    ULARGE_INTEGER available{}, total{};
  };
  const auto space_of = [](const std::wstring& root) {
    Space s;
    ::GetDiskFreeSpaceExW(root.c_str(), &s.available, &s.total, nullptr);
    return s;
  };
  std::vector<std::wstring> roots;
  for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
    const std::wstring root = std::wstring(1, letter) + L":\\";
    if (::GetFileAttributesW(root.c_str()) != INVALID_FILE_ATTRIBUTES) roots.push_back(root);
  }
  ASSERT_FALSE(roots.empty());
  std::vector<Space> before;
  for (const auto& root : roots) before.push_back(space_of(root));
  auto run = invoke({{"get_drives_info", "{}"}});
  std::vector<Space> after;
  for (const auto& root : roots) after.push_back(space_of(root));
  ASSERT_EQ(run.answers.size(), 1u) << run.err;
  const json& drives = run.answers[0]["ok"];
  ASSERT_TRUE(drives.is_array()) << run.answers[0];
  ASSERT_EQ(drives.size(), roots.size()) << drives;
  for (std::size_t i = 0; i < roots.size(); ++i) {
    const std::string letter(1, static_cast<char>(roots[i][0]));
    SCOPED_TRACE(letter);
    const json& d = drives[i];
    EXPECT_EQ(d["name"], "Local Disk (" + letter + ":)");
    EXPECT_EQ(d["mount_point"], letter + ":\\");
    EXPECT_EQ(d["file_system"], "NTFS");
    EXPECT_EQ(d["total_space"], before[i].total.QuadPart);
    // Other programs write to the same disk meanwhile: the free space lies near what was
    // measured before and after.
    const auto low = std::min(before[i].available.QuadPart, after[i].available.QuadPart);
    const auto high = std::max(before[i].available.QuadPart, after[i].available.QuadPart);
    const std::uint64_t slack = 1ull << 30;
    const auto available = d["available_space"].get<std::uint64_t>();
    EXPECT_GE(available + slack, low);
    EXPECT_LE(available, high + slack);
    const auto total = d["total_space"].get<std::uint64_t>();
    EXPECT_EQ(d["used_space"].get<std::uint64_t>(), total >= available ? total - available : 0);
  }
}

}  // namespace
}  // namespace mykestrix::system
