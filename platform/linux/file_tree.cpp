// Folder listings in NTFS's order and removal that never enters links, through descriptors.
#include "platform/file_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/common/file_tree_hook.h"
#include "platform/linux/sys_error_linux.h"

namespace fs = std::filesystem;

namespace mykestrix::platform {

namespace {

using file_tree_detail::injected_failure;

// The name as UTF-8 text, each byte that is not part of a valid sequence as U+FFFD.
std::string name_text(const char* raw) {
  const std::string_view bytes(raw);
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(bytes);
  std::string text;
  text.reserve(bytes.size());
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(bytes.size());
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes.data(), i, length, c);
    if (c < 0) {
      text += "\xEF\xBF\xBD";
      i = start + 1;
    } else {
      text.append(bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
  return text;
}

// NTFS compares names by their upper-cased UTF-16 code units (simple, one-to-one mapping).
std::u16string ntfs_key(const std::string& name) {
  std::u16string key;
  key.reserve(name.size());
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(name.size());
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(name.data(), i, length, c);
    if (c < 0) c = 0xFFFD;
    c = u_toupper(c);
    if (c > 0xFFFF) {
      key.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
      key.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
    } else {
      key.push_back(static_cast<char16_t>(c));
    }
  }
  return key;
}

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::File;
  if (S_ISDIR(mode)) return FileKind::Directory;
  if (S_ISLNK(mode)) return FileKind::Link;
  return FileKind::Other;
}

SysError errno_error() { return sys_error_from_errno(errno); }

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// The names in the folder open at `fd` (which stays open), without "." and "..".
std::expected<std::vector<std::string>, SysError> read_names(int fd) {
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return std::unexpected(errno_error());
  DirHandle dir(::fdopendir(own));
  if (!dir) {
    const SysError error = errno_error();
    ::close(own);
    return std::unexpected(error);
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
    errno = 0;
  }
  if (errno != 0) return std::unexpected(errno_error());
  return names;
}

struct Fd {
  int fd = -1;
  explicit Fd(int value) : fd(value) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Removes `name` in the folder open at `parent`; `path` is its full path, for the hook.
std::expected<void, SysError> remove_at(int parent, const std::string& name, const fs::path& path) {
  if (auto failure = injected_failure(FileTreeOperation::Remove, path)) return std::unexpected(*failure);
  struct stat st {};
  if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(errno_error());
  if (!S_ISDIR(st.st_mode)) {
    if (::unlinkat(parent, name.c_str(), 0) != 0) return std::unexpected(errno_error());
    return {};
  }
  // O_NOFOLLOW: a folder swapped for a link since fstatat fails here instead of being entered.
  Fd folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder.fd < 0) return std::unexpected(errno_error());
  if ((st.st_mode & S_IWUSR) == 0) (void)::fchmod(folder.fd, (st.st_mode & 07777) | S_IWUSR);
  std::optional<SysError> first_failure;
  auto names = read_names(folder.fd);
  if (!names) {
    first_failure = names.error();
  } else {
    for (const std::string& child : *names) {
      auto removed = remove_at(folder.fd, child, path / child);
      if (!removed && !first_failure) first_failure = removed.error();
    }
  }
  if (first_failure) return std::unexpected(*first_failure);
  if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0) return std::unexpected(errno_error());
  return {};
}

// ---- folder sizes ---------------------------------------------------------------------

using Ancestors = std::vector<FileId>;  // the folders on the walk's current path; a short list

FileId id_of(const struct stat& st) {
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool on_path(const Ancestors& ancestors, FileId id) {
  return std::find(ancestors.begin(), ancestors.end(), id) != ancestors.end();
}

std::uint64_t path_walk_bytes(const std::string& folder, Ancestors& ancestors);

constexpr std::size_t kListingBuffer = 32768;
using ListingBuffers = std::vector<std::unique_ptr<char[]>>;

bool out_of_descriptors() { return errno == EMFILE || errno == ENFILE; }

bool dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

std::uint64_t path_walk_bytes(const std::string& folder, Ancestors& ancestors);

// The named entries of `folder` (which is on `ancestors` already), by full paths.
std::uint64_t names_bytes(const std::string& folder, const std::vector<std::string>& names, Ancestors& ancestors) {
  std::uint64_t total = 0;
  for (const std::string& name : names) {
    const std::string child = folder + "/" + name;
    struct stat st {};
    if (::stat(child.c_str(), &st) != 0) continue;
    if (S_ISREG(st.st_mode)) total += static_cast<std::uint64_t>(st.st_size);
    if (S_ISDIR(st.st_mode)) total += path_walk_bytes(child, ancestors);
  }
  return total;
}

// The walk by full paths, each folder's names read and its descriptor closed before its
// subfolders are entered, so that it holds no descriptor while it descends.
std::uint64_t path_walk_bytes(const std::string& folder, Ancestors& ancestors) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || on_path(ancestors, id_of(st))) return 0;
  std::vector<std::string> names;
  {
    // Read with the one descriptor it has (a DIR stream would need a second one).
    const Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.fd < 0) return 0;
    const auto buffer = std::make_unique<char[]>(kListingBuffer);
    ssize_t got = 0;
    while ((got = ::getdents64(fd.fd, buffer.get(), kListingBuffer)) > 0) {
      for (ssize_t at = 0; at < got;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer.get() + at);
        at += entry->d_reclen;
        if (!dot_or_dot_dot(entry->d_name)) names.emplace_back(entry->d_name);
      }
    }
  }
  ancestors.push_back(id_of(st));
  const std::uint64_t total = names_bytes(folder, names, ancestors);
  ancestors.pop_back();
  return total;
}

// Walks the folder open at `fd` (closed here; it is on `ancestors` already), each name
// stat'ed relative to it and kept as the listing's own bytes. The walk holds one descriptor
// per folder it is inside; when they run out (a very deep tree) the rest of this folder is
// read into names, its descriptor closed and the rest walked by path from `path`. `buffers`
// holds one listing buffer per depth.
std::uint64_t fd_walk_bytes(int fd, std::string& path, Ancestors& ancestors, ListingBuffers& buffers,
                            std::size_t depth) {
  Fd folder(fd);
  if (buffers.size() <= depth) buffers.push_back(std::make_unique<char[]>(kListingBuffer));
  char* const buffer = buffers[depth].get();
  std::uint64_t total = 0;
  std::vector<std::string> rest;  // by path, once descriptors ran out
  ssize_t got = 0;
  // Ends at the end of the listing or at a folder that cannot be read further: what was read counts.
  while ((got = ::getdents64(folder.fd, buffer, kListingBuffer)) > 0) {
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (dot_or_dot_dot(name)) continue;
      if (!rest.empty()) {
        rest.emplace_back(name);
        continue;
      }
      struct stat st {};
      if (entry->d_type != DT_DIR) {
        if (::fstatat(folder.fd, name, &st, 0) != 0) continue;  // gone, or a link that leads nowhere
        if (S_ISREG(st.st_mode)) total += static_cast<std::uint64_t>(st.st_size);
        if (!S_ISDIR(st.st_mode)) continue;  // a file counted, or a device, a pipe, a socket
      }
      const int child = ::openat(folder.fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (child < 0) {
        if (out_of_descriptors()) rest.emplace_back(name);
        continue;
      }
      if (::fstat(child, &st) != 0 || on_path(ancestors, id_of(st))) {
        ::close(child);  // a link back into the walk's own path
        continue;
      }
      const std::size_t length = path.size();
      path.append("/").append(name);
      ancestors.push_back(id_of(st));
      total += fd_walk_bytes(child, path, ancestors, buffers, depth + 1);
      ancestors.pop_back();
      path.resize(length);
    }
  }
  if (rest.empty()) return total;
  ::close(folder.fd);  // frees the descriptor the walk by path goes on with
  folder.fd = -1;
  return total + names_bytes(path, rest, ancestors);
}

}  // namespace

std::expected<FileId, SysError> file_id(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(errno_error());
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::uint64_t folder_file_bytes(const fs::path& folder) {
  std::string path = folder.native();
  Ancestors ancestors;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return out_of_descriptors() ? path_walk_bytes(path, ancestors) : 0;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return 0;
  }
  ancestors.push_back(id_of(st));
  ListingBuffers buffers;
  return fd_walk_bytes(fd, path, ancestors, buffers, 0);
}

std::expected<std::vector<FileTreeEntry>, SysError> list_folder(const fs::path& folder, ListingOrder order) {
  if (auto failure = injected_failure(FileTreeOperation::List, folder)) return std::unexpected(*failure);
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.fd < 0) return std::unexpected(errno_error());
  auto names = read_names(fd.fd);
  if (!names) return std::unexpected(names.error());

  struct Keyed {
    std::u16string key;
    FileTreeEntry entry;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(names->size());
  for (std::string& raw : *names) {
    struct stat st {};
    if (::fstatat(fd.fd, raw.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    FileTreeEntry entry;
    entry.name = name_text(raw.c_str());
    entry.path = folder / raw;
    entry.kind = kind_of(st.st_mode);
    entry.size = entry.kind == FileKind::File ? static_cast<std::uint64_t>(st.st_size) : 0;
    entry.read_only = (st.st_mode & S_IWUSR) == 0;
    entry.id = FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    keyed.push_back({order == ListingOrder::Ntfs ? ntfs_key(entry.name) : std::u16string(), std::move(entry)});
  }
  if (order == ListingOrder::Ntfs) {
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
      if (a.key != b.key) return a.key < b.key;
      return a.entry.path.native() < b.entry.path.native();
    });
  }
  std::vector<FileTreeEntry> entries;
  entries.reserve(keyed.size());
  for (Keyed& k : keyed) entries.push_back(std::move(k.entry));
  return entries;
}

std::expected<void, SysError> remove_entry(const fs::path& path) {
  fs::path target = path;
  if (!target.has_filename() && target.has_parent_path()) target = target.parent_path();  // "dir/"
  const std::string name = target.filename().string();
  if (name.empty() || name == "." || name == "..") return std::unexpected(sys_error(ERROR_INVALID_PARAMETER));
  const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
  Fd parent_fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parent_fd.fd < 0) return std::unexpected(errno_error());
  return remove_at(parent_fd.fd, name, target);
}

}  // namespace mykestrix::platform
