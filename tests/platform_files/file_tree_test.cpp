#include "platform/file_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace mykestrix::platform;

namespace {

void write(const fs::path& file, std::string_view content = "x") {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

std::vector<std::string> names_of(const fs::path& folder) {
  auto entries = list_folder(folder);
  EXPECT_TRUE(entries) << (entries ? "" : entries.error().display());
  std::vector<std::string> names;
  if (entries)
    for (const auto& e : *entries) names.push_back(e.name);
  return names;
}

// Clears the hook however the test ends.
struct HookGuard {
  explicit HookGuard(FileTreeFailureHook hook) { set_file_tree_failure_hook(std::move(hook)); }
  ~HookGuard() { set_file_tree_failure_hook({}); }
};

TEST(FileTreeListing, ComesInNtfsOrderNotByteOrder) {
  struct Case {
    const char* label;
    std::vector<std::string> created;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // Byte order puts '_' (0x5F) before lower case but after upper case; NTFS compares upper case.
      {"underscore_after_letters", {"_x", "b", "A", "z"}, {"A", "b", "z", "_x"}},
      {"case_is_ignored_between_names", {"beta", "Alpha", "GAMMA", "delta"}, {"Alpha", "beta", "delta", "GAMMA"}},
      {"accented_letters_by_their_capitals", {"\xC3\xA9t\xC3\xA9", "f", "E"}, {"E", "f", "\xC3\xA9t\xC3\xA9"}},
      {"digits_and_dots", {"game10.exe", "game2.exe", "game.exe"}, {"game.exe", "game10.exe", "game2.exe"}},
      {"case_twins_in_byte_order", {"b", "B", "a"}, {"a", "B", "b"}},
  };
  for (const Case& c : cases) {
    mykestrix::test::TempDir dir;
    for (const auto& name : c.created) write(dir.path() / name);
    EXPECT_EQ(names_of(dir.path()), c.expected) << c.label;
  }
}

TEST(FileTreeListing, AnswersEachEntrysOwnMetadata) {
  mykestrix::test::TempDir dir;
  const fs::path root = dir.path();
  write(root / "data.bin", "12345");
  write(root / "locked.txt", "ab");
  fs::permissions(root / "locked.txt", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  fs::create_directory(root / "folder");
  write(root / "folder" / "inner.txt", "123456789");
  fs::create_directory_symlink(root / "folder", root / "link_to_folder");
  fs::create_symlink(root / "data.bin", root / "link_to_file");
  fs::create_symlink(root / "nowhere", root / "dangling");

  auto entries = list_folder(root);
  ASSERT_TRUE(entries) << entries.error().display();
  struct Expect {
    FileKind kind;
    std::uint64_t size;
    bool read_only;
  };
  const std::map<std::string, Expect> expected = {
      {"data.bin", {FileKind::File, 5, false}},     {"locked.txt", {FileKind::File, 2, true}},
      {"folder", {FileKind::Directory, 0, false}},  {"link_to_folder", {FileKind::Link, 0, false}},
      {"link_to_file", {FileKind::Link, 0, false}}, {"dangling", {FileKind::Link, 0, false}},
  };
  ASSERT_EQ(entries->size(), expected.size());
  for (const auto& e : *entries) {
    auto it = expected.find(e.name);
    ASSERT_NE(it, expected.end()) << e.name;
    EXPECT_EQ(e.kind, it->second.kind) << e.name;
    EXPECT_EQ(e.size, it->second.size) << e.name;
    EXPECT_EQ(e.read_only, it->second.read_only) << e.name;
    EXPECT_EQ(e.path, root / e.name) << e.name;
  }
}

TEST(FileTreeListing, NameThatIsNotUtf8KeepsItsRealPath) {
  mykestrix::test::TempDir dir;
  const std::string raw = "bad\xFFname";
  write(dir.path() / raw);
  auto entries = list_folder(dir.path());
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "bad\xEF\xBF\xBDname");
  EXPECT_TRUE(fs::exists((*entries)[0].path));
}

TEST(FileTreeListing, FailuresCarryWindowsCodes) {
  mykestrix::test::TempDir dir;
  write(dir.path() / "file.txt");
  struct Case {
    const char* label;
    fs::path folder;
    std::uint32_t code;
  };
  const Case cases[] = {
      {"missing_folder", dir.path() / "missing", ERROR_FILE_NOT_FOUND},
      {"a_file", dir.path() / "file.txt", ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    auto entries = list_folder(c.folder);
    ASSERT_FALSE(entries) << c.label;
    EXPECT_EQ(entries.error().code, c.code) << c.label;
  }
  HookGuard guard([&](FileTreeOperation op, const fs::path& p) -> std::optional<SysError> {
    if (op == FileTreeOperation::List && p == dir.path()) return sys_error(ERROR_ACCESS_DENIED);
    return std::nullopt;
  });
  auto refused = list_folder(dir.path());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, ERROR_ACCESS_DENIED);
}

TEST(FileTreeRemoval, RemovesWithoutEnteringLinks) {
  struct Case {
    const char* label;
    // Builds the fixture under `root` and answers the path to remove.
    std::function<fs::path(const fs::path& root)> build;
  };
  const Case cases[] = {
      {"plain_file",
       [](const fs::path& root) {
         write(root / "victim" / "f.txt");
         return root / "victim" / "f.txt";
       }},
      {"read_only_file",
       [](const fs::path& root) {
         write(root / "victim" / "ro.txt");
         fs::permissions(root / "victim" / "ro.txt", fs::perms::owner_read);
         return root / "victim" / "ro.txt";
       }},
      {"link_to_outside_folder",
       [](const fs::path& root) {
         fs::create_directories(root / "victim");
         fs::create_directory_symlink(root / "outside", root / "victim" / "link");
         return root / "victim" / "link";
       }},
      {"folder_holding_a_link_out",
       [](const fs::path& root) {
         write(root / "victim" / "tree" / "a.txt");
         write(root / "victim" / "tree" / "sub" / "b.txt");
         fs::create_directory_symlink(root / "outside", root / "victim" / "tree" / "sub" / "out");
         fs::create_symlink(root / "outside" / "keep.txt", root / "victim" / "tree" / "file_link");
         return root / "victim" / "tree";
       }},
      {"read_only_folders_and_files",
       [](const fs::path& root) {
         write(root / "victim" / "tree" / "inner" / "ro.txt");
         fs::permissions(root / "victim" / "tree" / "inner" / "ro.txt", fs::perms::owner_read);
         fs::permissions(root / "victim" / "tree" / "inner", fs::perms::owner_read | fs::perms::owner_exec);
         fs::permissions(root / "victim" / "tree", fs::perms::owner_read | fs::perms::owner_exec);
         return root / "victim" / "tree";
       }},
      {"dangling_link",
       [](const fs::path& root) {
         fs::create_directories(root / "victim");
         fs::create_symlink(root / "nowhere", root / "victim" / "dangling");
         return root / "victim" / "dangling";
       }},
      {"folder_named_with_trailing_separator",
       [](const fs::path& root) {
         write(root / "victim" / "d" / "x.txt");
         return fs::path((root / "victim" / "d").string() + "/");
       }},
  };
  for (const Case& c : cases) {
    mykestrix::test::TempDir dir;
    const fs::path root = dir.path();
    write(root / "outside" / "keep.txt", "precious");
    write(root / "outside" / "deep" / "keep2.txt", "precious");
    const fs::path target = c.build(root);
    auto removed = remove_entry(target);
    ASSERT_TRUE(removed) << c.label << ": " << removed.error().display();
    std::error_code ec;
    EXPECT_FALSE(fs::exists(fs::symlink_status(target.has_filename() ? target : target.parent_path(), ec))) << c.label;
    EXPECT_TRUE(fs::exists(root / "victim")) << c.label << ": only the named entry goes";
    EXPECT_TRUE(fs::exists(root / "outside" / "keep.txt")) << c.label;
    EXPECT_TRUE(fs::exists(root / "outside" / "deep" / "keep2.txt")) << c.label;
  }
}

TEST(FileTreeRemoval, GoesOnPastAnEntryThatCannotBeRemoved) {
  mykestrix::test::TempDir dir;
  const fs::path tree = dir.path() / "tree";
  write(tree / "a.txt");
  write(tree / "locked" / "in_use.dll");
  write(tree / "locked" / "free.txt");
  write(tree / "z" / "zz.txt");
  std::vector<fs::path> asked;
  HookGuard guard([&](FileTreeOperation op, const fs::path& p) -> std::optional<SysError> {
    if (op == FileTreeOperation::Remove) asked.push_back(p);
    if (p.filename() == "in_use.dll") return SysError{32, "The process cannot access the file."};
    return std::nullopt;
  });
  auto removed = remove_entry(tree);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().code, 32u);
  std::set<std::string> left;
  for (auto it = fs::recursive_directory_iterator(tree); it != fs::recursive_directory_iterator(); ++it)
    left.insert(fs::relative(it->path(), tree).string());
  EXPECT_EQ(left, (std::set<std::string>{"locked", "locked/in_use.dll"}));
  EXPECT_EQ(std::set<fs::path>(asked.begin(), asked.end()).count(tree / "z" / "zz.txt"), 1u)
      << "the hook is asked for every entry inside the folder";
}

TEST(FileTreeRemoval, MissingPathIsFileNotFound) {
  mykestrix::test::TempDir dir;
  auto removed = remove_entry(dir.path() / "missing");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().code, ERROR_FILE_NOT_FOUND);
}

}  // namespace
