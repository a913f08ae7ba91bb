#pragma once
// Folder listings and removal, as Windows programs meet them on NTFS.
//
// A listing answers each entry with its own metadata, never its target's: a symbolic link
// or a junction is a Link, whatever it points at. Entries come in NTFS's order: names
// compared ordinally by their upper-case form (code unit by code unit), so the order is
// the same on every machine and no caller needs to sort.
//
// Removal never enters a link: a link inside a removed folder is removed itself and its
// target stays whole. Read-only files are removed too, as a tool that clears the read-only
// attribute first would.
//
// On this machine:
// - names are UTF-8; a name that is not valid UTF-8 is answered with U+FFFD for each bad
//   byte (the entry's path keeps the real name); names that differ only in letter case,
//   which NTFS does not allow, follow each other in byte order;
// - a folder is walked through descriptors (openat, O_NOFOLLOW, unlinkat), so a folder
//   that is swapped for a link while it is being removed is not followed either;
// - "read-only" is a file without the owner's write permission; a folder without it is
//   made writable before its content is removed, as Windows ignores the attribute there.
#include <compare>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/sys_error.h"

namespace mykestrix::platform {

enum class FileKind {
  File,
  Directory,
  Link,   // a symbolic link or a junction, not followed
  Other,  // a device, a pipe, a socket
};

// What a path leads to (links followed), the same for every path that reaches the same
// file or folder: the volume and the file's index on it (on Windows the volume serial number
// and the file index). A walk that follows links keeps the folders it is inside by it.
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool operator==(const FileId&) const = default;
  auto operator<=>(const FileId&) const = default;
};

struct FileTreeEntry {
  std::string name;            // the file name as text
  std::filesystem::path path;  // the folder joined with the real name
  FileKind kind = FileKind::Other;
  std::uint64_t size = 0;  // the length the folder records for the entry itself (0 for folders)
  bool read_only = false;
  FileId id;  // the entry's own (a link's, not its target's)
};

// Ntfs: the order above. Any: whatever order the system gives, for callers to whom the
// order makes no difference (a sum), which saves the sort.
enum class ListingOrder { Ntfs, Any };

// Lists `folder` (a link to a folder is listed as the folder). An entry that vanishes or
// cannot be read while the listing runs is left out. Errors: ERROR_FILE_NOT_FOUND,
// ERROR_PATH_NOT_FOUND (not a folder), ERROR_ACCESS_DENIED.
std::expected<std::vector<FileTreeEntry>, SysError> list_folder(const std::filesystem::path& folder,
                                                                ListingOrder order = ListingOrder::Ntfs);

// Removes what `path` names: a file, a link itself (never its target), or a folder with
// everything in it. A folder's removal goes on past entries that cannot be removed and
// answers the first failure; what could be removed is gone, the rest stays.
// ERROR_FILE_NOT_FOUND when `path` does not exist.
std::expected<void, SysError> remove_entry(const std::filesystem::path& path);

std::expected<FileId, SysError> file_id(const std::filesystem::path& path);

// For tests (a test run as root is never refused): a hook asked before each listing and
// each removal, of the top path and of every entry inside a removed folder. Answering an
// error makes that one operation fail with it; nullopt lets it run. An empty function
// removes the hook. The hook is process-wide; set it from one test at a time.
enum class FileTreeOperation { List, Remove };
using FileTreeFailureHook =
    std::function<std::optional<SysError>(FileTreeOperation operation, const std::filesystem::path& path)>;
void set_file_tree_failure_hook(FileTreeFailureHook hook);

}  // namespace mykestrix::platform
