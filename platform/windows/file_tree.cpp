// Folder listings through FindFirstFileExW and removal that never enters a reparse point.
#include "platform/windows/win32.h"

#include <algorithm>
#include <memory>

#include "platform/common/file_tree_hook.h"
#include "platform/file_tree.h"
#include "platform/windows/sys_error_windows.h"
#include "platform/windows/wide.h"

namespace fs = std::filesystem;

namespace mykestrix::platform {

using file_tree_detail::injected_failure;

namespace {

struct HandleCloser {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

struct FindCloser {
  void operator()(HANDLE handle) const { ::FindClose(handle); }
};
using FindHandle = std::unique_ptr<void, FindCloser>;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens for its metadata only, which no other program's share mode refuses. Folders need
// backup semantics to be opened at all; `own` opens a link itself instead of its target.
Handle open_metadata(const fs::path& path, bool own, DWORD share = kShareAll) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (own) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return Handle(handle);
}

FileId id_from(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileId{info.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::uint64_t size_from(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }

// A symbolic link, a junction or another reparse point that stands for a name elsewhere.
bool is_link(const WIN32_FIND_DATAW& data) {
  return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(data.dwReserved0);
}

// A path as text for a failure's message (path::string() would answer in the ANSI code page).
std::string text(const fs::path& path) { return windows::from_wide(path.native()); }

// The failure of the call that just failed on `path` (taken before the text is made).
SysError failure(const fs::path& path) {
  const DWORD code = ::GetLastError();
  return windows::error_from(code, text(path));
}

bool dot_or_dot_dot(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// Calls `visit` for each entry of `folder` but "." and "..". An empty folder (a drive's root
// has no "." either) is no failure.
template <typename Visit>
std::expected<void, SysError> for_each_entry(const fs::path& folder, Visit visit) {
  WIN32_FIND_DATAW data{};
  const fs::path pattern = folder / L"*";
  HANDLE raw = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                  FIND_FIRST_EX_LARGE_FETCH);
  if (raw == INVALID_HANDLE_VALUE) {
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) return {};
    return std::unexpected(failure(folder));
  }
  const FindHandle find(raw);
  do {
    if (!dot_or_dot_dot(data.cFileName)) visit(data);
  } while (::FindNextFileW(find.get(), &data));
  if (::GetLastError() != ERROR_NO_MORE_FILES) return std::unexpected(failure(folder));
  return {};
}

// NTFS compares names by their upper-case form, one UTF-16 code unit to one; the invariant
// mapping is that one-to-one table, whatever the user's language.
std::wstring ntfs_key(const std::wstring& name) {
  std::wstring key = name;
  if (!key.empty()) {
    ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.c_str(), static_cast<int>(name.size()), key.data(),
                    static_cast<int>(key.size()), nullptr, nullptr, 0);
  }
  return key;
}

// What the folder is that `path` names, links not followed: its attributes, or the failure.
std::expected<DWORD, SysError> own_attributes(const fs::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::unexpected(failure(path));
  return attributes;
}

std::expected<void, SysError> clear_read_only(const fs::path& path, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) return {};
  DWORD plain = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  if (plain == 0) plain = FILE_ATTRIBUTE_NORMAL;
  if (!::SetFileAttributesW(path.c_str(), plain)) return std::unexpected(failure(path));
  return {};
}

std::expected<void, SysError> remove_path(const fs::path& path) {
  if (auto failure = injected_failure(FileTreeOperation::Remove, path)) return std::unexpected(*failure);
  auto attributes = own_attributes(path);
  if (!attributes) return std::unexpected(attributes.error());
  const bool folder = (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const bool reparse = (*attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (!folder) {
    if (auto cleared = clear_read_only(path, *attributes); !cleared) return cleared;
    if (!::DeleteFileW(path.c_str())) return std::unexpected(failure(path));
    return {};
  }
  std::optional<SysError> first_failure;
  if (!reparse) {
    // Held without delete sharing while the content goes, so that the folder cannot be renamed
    // away and a link put in its place to be entered instead; the handle is its own (a
    // reparse point opened as itself), which is checked once more.
    const Handle held = open_metadata(path, true, FILE_SHARE_READ | FILE_SHARE_WRITE);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!held || !::GetFileInformationByHandle(held.get(), &info)) return std::unexpected(failure(path));
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      std::vector<std::wstring> names;
      auto listed = for_each_entry(path, [&](const WIN32_FIND_DATAW& data) { names.emplace_back(data.cFileName); });
      if (!listed) first_failure = listed.error();
      for (const std::wstring& name : names) {
        auto removed = remove_path(path / name);
        if (!removed && !first_failure) first_failure = removed.error();
      }
    }
  }
  if (first_failure) return std::unexpected(*first_failure);
  // A read-only folder cannot be removed although its content could; a link is removed itself.
  if (auto cleared = clear_read_only(path, *attributes); !cleared) return cleared;
  if (!::RemoveDirectoryW(path.c_str())) return std::unexpected(failure(path));
  return {};
}

// ---- folder sizes ---------------------------------------------------------------------

using Ancestors = std::vector<FileId>;  // the folders on the walk's current path; a short list

std::uint64_t walk_bytes(const fs::path& folder, Ancestors& ancestors) {
  std::uint64_t total = 0;
  (void)for_each_entry(folder, [&](const WIN32_FIND_DATAW& data) {
    const fs::path child = folder / data.cFileName;
    const bool directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!is_link(data) && !directory) {
      total += size_from(data.nFileSizeHigh, data.nFileSizeLow);
      return;
    }
    // A folder (to know it again when a link leads back to it) or a link (for its target).
    const Handle handle = open_metadata(child, false);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!handle || !::GetFileInformationByHandle(handle.get(), &info)) return;  // gone, or leads nowhere
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      total += size_from(info.nFileSizeHigh, info.nFileSizeLow);
      return;
    }
    const FileId id = id_from(info);
    if (std::find(ancestors.begin(), ancestors.end(), id) != ancestors.end()) return;  // a link back up
    ancestors.push_back(id);
    total += walk_bytes(child, ancestors);
    ancestors.pop_back();
  });
  return total;
}

}  // namespace

std::expected<FileId, SysError> file_id(const fs::path& path) {
  const Handle handle = open_metadata(path, false);
  if (!handle) return std::unexpected(failure(path));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle.get(), &info)) return std::unexpected(failure(path));
  return id_from(info);
}

std::uint64_t folder_file_bytes(const fs::path& folder) {
  auto id = file_id(folder);
  if (!id) return 0;
  Ancestors ancestors{*id};
  return walk_bytes(folder, ancestors);
}

std::expected<std::vector<FileTreeEntry>, SysError> list_folder(const fs::path& folder, ListingOrder order) {
  if (auto failure = injected_failure(FileTreeOperation::List, folder)) return std::unexpected(*failure);
  // Links followed: a link to a folder is listed as the folder.
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::unexpected(failure(folder));
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return std::unexpected(windows::error_from(ERROR_PATH_NOT_FOUND, text(folder)));
  }
  struct Keyed {
    std::wstring key;
    std::wstring name;
    FileTreeEntry entry;
  };
  std::vector<Keyed> keyed;
  auto listed = for_each_entry(folder, [&](const WIN32_FIND_DATAW& data) {
    FileTreeEntry entry;
    entry.path = folder / data.cFileName;
    // The entry's own id: a link's, not its target's. One that is gone meanwhile is left out.
    const Handle handle = open_metadata(entry.path, true);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!handle || !::GetFileInformationByHandle(handle.get(), &info)) return;
    entry.id = id_from(info);
    entry.name = windows::from_wide(data.cFileName);
    if (is_link(data)) {
      entry.kind = FileKind::Link;
    } else if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      entry.kind = FileKind::Directory;
    } else if ((data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) {
      entry.kind = FileKind::Other;
    } else {
      entry.kind = FileKind::File;
      entry.size = size_from(data.nFileSizeHigh, data.nFileSizeLow);
    }
    entry.read_only = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    std::wstring name(data.cFileName);
    keyed.push_back({order == ListingOrder::Ntfs ? ntfs_key(name) : std::wstring(), std::move(name), std::move(entry)});
  });
  if (!listed) return std::unexpected(listed.error());
  // The system lists in NTFS's order on NTFS only; other volumes (FAT, network shares) do not.
  if (order == ListingOrder::Ntfs) {
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
      if (a.key != b.key) return a.key < b.key;
      return a.name < b.name;
    });
  }
  std::vector<FileTreeEntry> entries;
  entries.reserve(keyed.size());
  for (Keyed& k : keyed) entries.push_back(std::move(k.entry));
  return entries;
}

std::expected<void, SysError> remove_entry(const fs::path& path) {
  fs::path target = path;
  if (!target.has_filename() && target.has_parent_path()) target = target.parent_path();  // "dir\"
  const fs::path name = target.filename();
  if (name.empty() || name == L"." || name == L"..") return std::unexpected(sys_error(ERROR_INVALID_PARAMETER));
  auto removed = remove_path(target);
  std::error_code missing;
  // A path whose folder is missing as well is as absent as one whose folder is there.
  if (!removed && removed.error().code == ERROR_PATH_NOT_FOUND && !fs::exists(target.parent_path(), missing)) {
    return std::unexpected(windows::error_from(ERROR_FILE_NOT_FOUND, text(target)));
  }
  return removed;
}

}  // namespace mykestrix::platform
