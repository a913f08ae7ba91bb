// Listings, removal and folder sizes on folders the tests make themselves, through the system's
// own calls: attrib makes files read-only, a second handle holds a file, hard links and (where
// the system can make them) symbolic links and junctions stand for one file under two names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <set>

#include "platform/file_tree.h"
#include "platform/windows/wide.h"
#include "platform/windows/win32.h"
#include "tests/platform_windows/child.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace mykestrix::platform {
namespace {

fs::path under(const fs::path& folder, const std::string& utf8_name) { return folder / windows::to_wide(utf8_name); }

// Writes `content` to `file` (its folders made first) with the W call, so names keep every character.
void write(const fs::path& file, std::string_view content = "x") {
  fs::create_directories(file.parent_path());
  HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE) << windows::from_wide(file.native());
  DWORD written = 0;
  EXPECT_TRUE(::WriteFile(handle, content.data(), static_cast<DWORD>(content.size()), &written, nullptr));
  EXPECT_EQ(written, content.size());
  ::CloseHandle(handle);
}

// The system's own attrib tool, as a user would mark an entry. Files keep the attribute; wine
// keeps none on folders (Windows does), so a folder's is asserted by the caller only where it matters.
bool attrib(const std::wstring& flags, const fs::path& path) {
  const auto result = test::run_child(L"attrib.exe " + flags + L" " + test::quoted(path));
  EXPECT_EQ(result.exit_code, 0u) << result.output;
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  const bool kept =
      attributes != INVALID_FILE_ATTRIBUTES && ((attributes & FILE_ATTRIBUTE_READONLY) != 0) == (flags == L"+r");
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    EXPECT_TRUE(kept) << "attrib " << windows::from_wide(flags);
  }
  return kept;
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

// Makes a directory symbolic link, a file symbolic link or a junction; false when the system
// cannot (wine 8 makes none of them).
enum class LinkType { FolderSymlink, FileSymlink, Junction };

// The mount-point form of the reparse data (the driver kit's REPARSE_DATA_BUFFER).
struct MountPointData {
  DWORD ReparseTag;
  USHORT ReparseDataLength;
  USHORT Reserved;
  USHORT SubstituteNameOffset;
  USHORT SubstituteNameLength;
  USHORT PrintNameOffset;
  USHORT PrintNameLength;
  WCHAR PathBuffer[1];
};
constexpr std::size_t kMountPointHeader = offsetof(MountPointData, SubstituteNameOffset);

bool is_reparse_point(const fs::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool make_link(LinkType type, const fs::path& link, const fs::path& target) {
  if (type != LinkType::Junction) {
    DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (type == LinkType::FolderSymlink) flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
    // wine 8 answers success and makes nothing: the link is asked for afterwards.
    return ::CreateSymbolicLinkW(link.c_str(), target.c_str(), flags) && is_reparse_point(link);
  }
  // A junction: a folder with a mount-point reparse point naming the target as "\??\C:\...".
  if (!::CreateDirectoryW(link.c_str(), nullptr)) return false;
  const std::wstring substitute = L"\\??\\" + target.native();
  const std::wstring print = target.native();
  std::vector<unsigned char> buffer(offsetof(MountPointData, PathBuffer) +
                                    (substitute.size() + print.size() + 2) * sizeof(wchar_t));
  auto& mount = *reinterpret_cast<MountPointData*>(buffer.data());
  mount.ReparseTag = IO_REPARSE_TAG_MOUNT_POINT;
  mount.ReparseDataLength = static_cast<USHORT>(buffer.size() - kMountPointHeader);
  mount.SubstituteNameOffset = 0;
  mount.SubstituteNameLength = static_cast<USHORT>(substitute.size() * sizeof(wchar_t));
  mount.PrintNameOffset = static_cast<USHORT>((substitute.size() + 1) * sizeof(wchar_t));
  mount.PrintNameLength = static_cast<USHORT>(print.size() * sizeof(wchar_t));
  std::copy(substitute.begin(), substitute.end(), mount.PathBuffer);
  std::copy(print.begin(), print.end(), mount.PathBuffer + substitute.size() + 1);
  HANDLE handle = ::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  bool made = false;
  if (handle != INVALID_HANDLE_VALUE) {
    DWORD returned = 0;
    made = ::DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr,
                             0, &returned, nullptr) &&
           is_reparse_point(link);
    ::CloseHandle(handle);
  }
  if (!made) ::RemoveDirectoryW(link.c_str());
  return made;
}

TEST(WindowsFileTreeListing, ComesInNtfsOrder) {
  struct Case {
    const char* label;
    std::vector<std::string> created;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // '_' (0x5F) comes after the capitals but before the small letters; NTFS compares capitals.
      {"underscore_after_letters", {"_x", "b", "A", "z"}, {"A", "b", "z", "_x"}},
      {"case_is_ignored_between_names", {"beta", "Alpha", "GAMMA", "delta"}, {"Alpha", "beta", "delta", "GAMMA"}},
      {"accented_letters_by_their_capitals", {"\xC3\xA9t\xC3\xA9", "f", "E"}, {"E", "f", "\xC3\xA9t\xC3\xA9"}},
      {"digits_and_dots", {"game10.exe", "game2.exe", "game.exe"}, {"game.exe", "game10.exe", "game2.exe"}},
      {"folders_among_files", {"b.txt", "A/", "c/"}, {"A", "b.txt", "c"}},  // '/': made a folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempDir dir;
    for (const auto& name : c.created) {
      if (name.back() == '/')
        fs::create_directory(under(dir.path(), name.substr(0, name.size() - 1)));
      else
        write(under(dir.path(), name));
    }
    EXPECT_EQ(names_of(dir.path()), c.expected);
    auto any = list_folder(dir.path(), ListingOrder::Any);
    ASSERT_TRUE(any);
    std::multiset<std::string> unordered;
    for (const auto& e : *any) unordered.insert(e.name);
    EXPECT_EQ(unordered, std::multiset<std::string>(c.expected.begin(), c.expected.end()));
  }
}

TEST(WindowsFileTreeListing, AnswersEachEntrysOwnMetadata) {
  test::TempDir dir;
  write(dir.path() / L"data.bin", std::string(5000, 'd'));
  write(dir.path() / L"locked.txt", "four");
  attrib(L"+r", dir.path() / L"locked.txt");
  fs::create_directory(dir.path() / L"sub");
  write(dir.path() / L"sub" / L"inner.txt", "inner");

  auto entries = list_folder(dir.path());
  ASSERT_TRUE(entries) << entries.error().display();
  struct Expected {
    std::string name;
    FileKind kind;
    std::uint64_t size;
    bool read_only;
  };
  const Expected expected[] = {
      {"data.bin", FileKind::File, 5000, false},
      {"locked.txt", FileKind::File, 4, true},
      {"sub", FileKind::Directory, 0, false},
  };
  ASSERT_EQ(entries->size(), std::size(expected));
  std::set<FileId> ids;
  for (std::size_t i = 0; i < entries->size(); ++i) {
    const FileTreeEntry& entry = (*entries)[i];
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(entry.name, expected[i].name);
    EXPECT_EQ(entry.path, dir.path() / windows::to_wide(expected[i].name));
    EXPECT_EQ(entry.kind, expected[i].kind);
    EXPECT_EQ(entry.size, expected[i].size);
    EXPECT_EQ(entry.read_only, expected[i].read_only);
    auto id = file_id(entry.path);
    ASSERT_TRUE(id) << id.error().display();
    EXPECT_EQ(entry.id, *id);
    ids.insert(entry.id);
  }
  EXPECT_EQ(ids.size(), entries->size()) << "every entry has an id of its own";
  attrib(L"-r", dir.path() / L"locked.txt");
}

TEST(WindowsFileTreeListing, NamesOutsideTheAnsiCodePageKeepTheirPaths) {
  test::TempDir dir;
  const std::string name = "\xD0\x9A\xD0\xB8\xD1\x97\xD0\xB2 \xE2\x98\x83.txt";  // Cyrillic and a snowman
  write(under(dir.path(), name), "abc");
  auto entries = list_folder(dir.path());
  ASSERT_TRUE(entries) << entries.error().display();
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, name);
  EXPECT_EQ((*entries)[0].size, 3u);
  EXPECT_NE(::GetFileAttributesW((*entries)[0].path.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(WindowsFileTreeListing, FailuresCarryWindowsCodes) {
  test::TempDir dir;
  write(dir.path() / L"file.txt");
  struct Case {
    const char* label;
    fs::path folder;
    std::uint32_t code;
  };
  const Case cases[] = {
      {"missing_folder", dir.path() / L"missing", ERROR_FILE_NOT_FOUND},
      {"a_file", dir.path() / L"file.txt", ERROR_PATH_NOT_FOUND},
      {"below_a_missing_folder", dir.path() / L"missing" / L"deeper", ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto entries = list_folder(c.folder);
    ASSERT_FALSE(entries);
    EXPECT_EQ(entries.error().code, c.code) << entries.error().display();
    EXPECT_FALSE(entries.error().message.empty());
  }
  HookGuard guard([&](FileTreeOperation op, const fs::path& p) -> std::optional<SysError> {
    if (op == FileTreeOperation::List && p == dir.path()) return sys_error(ERROR_ACCESS_DENIED);
    return std::nullopt;
  });
  auto refused = list_folder(dir.path());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, ERROR_ACCESS_DENIED);
}

TEST(WindowsFileTreeRemoval, RemovesNestedTreesWithReadOnlyEntries) {
  struct Case {
    const char* label;
    std::vector<std::wstring> files;      // below the removed folder
    std::vector<std::wstring> read_only;  // of those and of the folders, made read-only by attrib
  };
  const Case cases[] = {
      {"plain_file", {}, {}},
      {"nested_tree", {L"a\\b\\c\\deep.txt", L"a\\top.txt", L"z.txt", L"e\\f\\"}, {}},
      {"read_only_file_inside", {L"a\\locked.txt", L"a\\open.txt"}, {L"a\\locked.txt"}},
      {"read_only_folder_inside", {L"ro\\x.txt"}, {L"ro"}},
      {"everything_read_only", {L"a\\b.txt"}, {L"a\\b.txt", L"a", L""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempDir dir;
    const fs::path tree = dir.path() / L"tree";
    if (c.files.empty()) {
      write(tree, "plain");
    } else {
      for (const auto& file : c.files) {
        if (file.back() == L'\\')
          fs::create_directories(tree / file);
        else
          write(tree / file);
      }
    }
    // On Windows a read-only folder must be made writable before it can be removed.
    for (const auto& entry : c.read_only) (void)attrib(L"+r", entry.empty() ? tree : tree / entry);
    write(dir.path() / L"beside.txt", "stays");
    auto removed = remove_entry(tree);
    ASSERT_TRUE(removed) << removed.error().display();
    EXPECT_EQ(::GetFileAttributesW(tree.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(names_of(dir.path()), std::vector<std::string>{"beside.txt"});
  }
}

TEST(WindowsFileTreeRemoval, GoesOnPastEntriesThatCannotBeRemoved) {
  test::TempDir dir;
  const fs::path tree = dir.path() / L"tree";
  for (const wchar_t* file : {L"a.txt", L"held.txt", L"refused.txt", L"sub\\z.txt"}) write(tree / file);
  // A second handle that does not share deletion, as a program that has the file open holds it.
  HANDLE held = ::CreateFileW((tree / L"held.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::vector<fs::path> asked;
  {
    HookGuard guard([&](FileTreeOperation op, const fs::path& p) -> std::optional<SysError> {
      if (op != FileTreeOperation::Remove) return std::nullopt;
      asked.push_back(p);
      if (p.filename() == L"refused.txt") return sys_error(ERROR_ACCESS_DENIED);
      return std::nullopt;
    });
    auto removed = remove_entry(tree);
    ASSERT_FALSE(removed);
    // The first failure met is answered; the system lists in no order the test could count on.
    const std::set<std::uint32_t> failures{static_cast<std::uint32_t>(ERROR_SHARING_VIOLATION), ERROR_ACCESS_DENIED};
    EXPECT_EQ(failures.count(removed.error().code), 1u) << removed.error().display();
  }
  ::CloseHandle(held);
  EXPECT_EQ(names_of(tree), (std::vector<std::string>{"held.txt", "refused.txt"}));
  EXPECT_EQ(std::count(asked.begin(), asked.end(), tree / L"sub" / L"z.txt"), 1)
      << "the hook is asked for every entry inside the folder";
  auto again = remove_entry(tree);
  ASSERT_TRUE(again) << again.error().display();
  EXPECT_EQ(::GetFileAttributesW(tree.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(WindowsFileTreeRemoval, BadAndMissingPaths) {
  test::TempDir dir;
  struct Case {
    const char* label;
    fs::path path;
    std::uint32_t code;
  };
  const Case cases[] = {
      {"missing_entry", dir.path() / L"missing", ERROR_FILE_NOT_FOUND},
      {"missing_folder_too", dir.path() / L"missing" / L"deeper", ERROR_FILE_NOT_FOUND},
      {"dot", dir.path() / L".", ERROR_INVALID_PARAMETER},
      {"dot_dot", dir.path() / L"..", ERROR_INVALID_PARAMETER},
      {"empty", fs::path(), ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto removed = remove_entry(c.path);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().code, c.code) << removed.error().display();
  }
  EXPECT_NE(::GetFileAttributesW(dir.path().c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(WindowsFileTreeSizes, CountWhatWasWritten) {
  test::TempDir dir;
  const fs::path tree = dir.path() / L"tree";
  struct File {
    const wchar_t* name;
    std::size_t size;
  };
  const File files[] = {{L"a.bin", 1000}, {L"b\\c.bin", 70000}, {L"b\\d\\e.bin", 3}, {L"empty.bin", 0}};
  std::uint64_t expected = 0;
  for (const File& f : files) {
    write(tree / f.name, std::string(f.size, 'q'));
    expected += f.size;
  }
  fs::create_directories(tree / L"hollow" / L"deeper");
  attrib(L"+r", tree / L"a.bin");
  EXPECT_EQ(folder_file_bytes(tree), expected);
  // A hard link is a second name of the same file, counted under each name.
  ASSERT_TRUE(::CreateHardLinkW((tree / L"again.bin").c_str(), (tree / L"b" / L"c.bin").c_str(), nullptr));
  EXPECT_EQ(folder_file_bytes(tree), expected + 70000);
  auto first = file_id(tree / L"again.bin");
  auto second = file_id(tree / L"b" / L"c.bin");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(folder_file_bytes(dir.path() / L"missing"), 0u);
  EXPECT_EQ(folder_file_bytes(tree / L"a.bin"), 0u);
  EXPECT_FALSE(file_id(dir.path() / L"missing"));
  attrib(L"-r", tree / L"a.bin");
}

TEST(WindowsFileTreeLinks, ListedRemovedAsThemselvesAndFollowedForSizes_WineMakesNone) {
  test::TempDir dir;
  const fs::path target = dir.path() / L"target";
  write(target / L"kept.txt", std::string(300, 'k'));
  write(dir.path() / L"file.txt", std::string(40, 'f'));
  struct Case {
    const char* label;
    LinkType type;
    fs::path to;
  };
  const Case cases[] = {
      {"folder_symlink", LinkType::FolderSymlink, target},
      {"junction", LinkType::Junction, target},
      {"file_symlink", LinkType::FileSymlink, dir.path() / L"file.txt"},
  };
  std::vector<std::string> not_made;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path holder = dir.path() / L"holder";
    fs::create_directory(holder);
    const fs::path link = holder / L"link";
    if (!make_link(c.type, link, c.to)) {
      not_made.push_back(c.label);
      fs::remove(holder);
      continue;
    }
    auto entries = list_folder(holder);
    ASSERT_TRUE(entries) << entries.error().display();
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ((*entries)[0].kind, FileKind::Link);
    auto target_id = file_id(c.to);
    ASSERT_TRUE(target_id);
    EXPECT_NE((*entries)[0].id, *target_id) << "the link's own id, not its target's";
    EXPECT_EQ(file_id(link).value_or(FileId{}), *target_id) << "file_id follows the link";
    EXPECT_EQ(folder_file_bytes(holder), c.type == LinkType::FileSymlink ? 40u : 300u);
    auto removed = remove_entry(holder);
    ASSERT_TRUE(removed) << removed.error().display();
    EXPECT_EQ(::GetFileAttributesW(holder.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(::GetFileAttributesW((target / L"kept.txt").c_str()), INVALID_FILE_ATTRIBUTES) << "target stays whole";
    EXPECT_NE(::GetFileAttributesW((dir.path() / L"file.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  }
  // A link back up the walk's own path is not entered again.
  if (make_link(LinkType::FolderSymlink, target / L"up", dir.path())) {
    EXPECT_EQ(folder_file_bytes(dir.path()), 340u);
    ASSERT_TRUE(remove_entry(target / L"up"));
  } else {
    not_made.push_back("link_back_up");
  }
  if (not_made.size() == std::size(cases) + 1)
    GTEST_SKIP() << "wine 8 makes no symbolic links or junctions (CreateSymbolicLinkW and FSCTL_SET_REPARSE_POINT "
                    "fail), so links are not shown here; the Linux tests cover links not followed";
  EXPECT_TRUE(not_made.empty()) << "the system made some kinds of links but not: " << not_made.front();
}

}  // namespace
}  // namespace mykestrix::platform
