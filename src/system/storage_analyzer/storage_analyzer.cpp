#include "system/storage_analyzer/storage_analyzer.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>

#include "platform/environment.h"
#include "platform/file_tree.h"
#include "platform/paths.h"
#include "platform/volume.h"
#include "system/storage_analyzer/parallel_walk.h"

namespace mykestrix::system {
namespace {

using platform::FileKind;
using platform::FileTreeEntry;

constexpr int TREE_DEPTH = 3;

enum class Class { File, Folder, Neither };

// Files and folders by what the path leads to; a link to a file keeps its own length.
Class classify(const FileTreeEntry& entry) {
  switch (entry.kind) {
    case FileKind::File:
      return Class::File;
    case FileKind::Directory:
      return Class::Folder;
    case FileKind::Link: {
      std::error_code ec;
      const auto status = std::filesystem::status(entry.path, ec);
      if (ec) return Class::Neither;
      if (std::filesystem::is_regular_file(status)) return Class::File;
      if (std::filesystem::is_directory(status)) return Class::Folder;
      return Class::Neither;
    }
    case FileKind::Other:
      break;
  }
  return Class::Neither;
}

bool metadata_readable(std::string_view windows_path) {
  std::error_code ec;
  return std::filesystem::exists(platform::to_native(windows_path), ec) && !ec;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

void measure_tree(const std::filesystem::path& folder, int level, FolderMeasure& out) {
  auto entries = platform::list_folder(folder);
  if (!entries) return;
  for (const FileTreeEntry& entry : *entries) {
    switch (classify(entry)) {
      case Class::File:
        out.size += entry.size;
        ++out.file_count;
        break;
      case Class::Folder:
        ++out.folder_count;
        // A link is counted as what it leads to but never entered.
        if (entry.kind == FileKind::Directory && level + 1 < TREE_DEPTH) measure_tree(entry.path, level + 1, out);
        break;
      case Class::Neither:
        break;
    }
  }
}

FolderMeasure measure_level(const std::filesystem::path& folder) {
  FolderMeasure out;
  auto entries = platform::list_folder(folder);
  if (!entries) return out;
  for (const FileTreeEntry& entry : *entries) {
    switch (classify(entry)) {
      case Class::File:
        out.size += entry.size;
        ++out.file_count;
        break;
      case Class::Folder:
        ++out.folder_count;
        break;
      case Class::Neither:
        break;
    }
  }
  return out;
}

std::string entry_name(const FileTreeEntry& entry) {
  // The listing replaces bad bytes in the name; the real name differs then.
  return entry.path.filename().string() == entry.name ? entry.name : std::string("Unknown");
}

// Measures each entry on the data-parallel pool; results keep the listing order, then the
// stable sort puts the largest first.
template <typename Measure>
std::vector<FolderInfo> measure_entries(std::string_view folder, const std::vector<FileTreeEntry>& entries,
                                        Measure measure) {
  std::vector<std::optional<FolderInfo>> slots(entries.size());
  parallel_for_each_index(entries.size(), [&](std::size_t i) { slots[i] = measure(folder, entries[i]); });
  std::vector<FolderInfo> infos;
  for (auto& slot : slots)
    if (slot) infos.push_back(std::move(*slot));
  return infos;
}

void sort_largest_first(std::vector<FolderInfo>& infos) {
  std::stable_sort(infos.begin(), infos.end(),
                   [](const FolderInfo& a, const FolderInfo& b) { return a.size > b.size; });
}

FolderInfo info_of(std::string_view folder, const FileTreeEntry& entry, const FolderMeasure& m) {
  return {entry_name(entry), platform::windows_path_join(folder, entry.name), m.size, m.file_count, m.folder_count};
}

std::optional<FolderInfo> measure_any_entry(std::string_view folder, const FileTreeEntry& entry) {
  switch (classify(entry)) {
    case Class::File:
      return info_of(folder, entry, {entry.size, 1, 0});
    case Class::Folder:
      return info_of(folder, entry, measure_level(entry.path));
    case Class::Neither:
      break;
  }
  return std::nullopt;
}

std::optional<FolderInfo> measure_drive_folder(std::string_view root, const FileTreeEntry& entry) {
  return info_of(root, entry, measure_level(entry.path));
}

struct CommonFolder {
  std::string_view pattern;
  std::string_view name;
};

constexpr std::array<CommonFolder, 9> COMMON_FOLDERS = {{
    {"%USERPROFILE%\\Downloads", "Downloads"},
    {"%USERPROFILE%\\Documents", "Documents"},
    {"%USERPROFILE%\\Desktop", "Desktop"},
    {"%USERPROFILE%\\Pictures", "Pictures"},
    {"%USERPROFILE%\\Videos", "Videos"},
    {"%USERPROFILE%\\Music", "Music"},
    {"%APPDATA%", "AppData/Roaming"},
    {"%LOCALAPPDATA%", "AppData/Local"},
    {"%TEMP%", "Temp"},
}};

}  // namespace

nlohmann::ordered_json folder_info_json(const FolderInfo& info) {
  nlohmann::ordered_json j;
  j["name"] = info.name;
  j["path"] = info.path;
  j["size"] = info.size;
  j["file_count"] = info.file_count;
  j["folder_count"] = info.folder_count;
  return j;
}

nlohmann::ordered_json drive_info_json(const DriveInfo& info) {
  nlohmann::ordered_json j;
  j["name"] = info.name;
  j["mount_point"] = info.mount_point;
  j["total_space"] = info.total_space;
  j["available_space"] = info.available_space;
  j["used_space"] = info.used_space;
  j["file_system"] = info.file_system;
  return j;
}

std::string expand_env_path(std::string_view text) {
  std::string path(text);
  if (path.find("%USERPROFILE%") != std::string::npos)
    if (auto v = platform::get_env("USERPROFILE")) replace_all(path, "%USERPROFILE%", *v);
  if (path.find("%TEMP%") != std::string::npos || path.find("%temp%") != std::string::npos) {
    if (auto v = platform::get_env("TEMP")) {
      replace_all(path, "%TEMP%", *v);
      replace_all(path, "%temp%", *v);
    }
  }
  if (path.find("%APPDATA%") != std::string::npos)
    if (auto v = platform::get_env("APPDATA")) replace_all(path, "%APPDATA%", *v);
  if (path.find("%LOCALAPPDATA%") != std::string::npos)
    if (auto v = platform::get_env("LOCALAPPDATA")) replace_all(path, "%LOCALAPPDATA%", *v);
  return path;
}

FolderMeasure measure_folder_tree(std::string_view root) {
  FolderMeasure out;
  measure_tree(platform::to_native(root), 0, out);
  return out;
}

FolderMeasure measure_folder_level(std::string_view folder) { return measure_level(platform::to_native(folder)); }

std::vector<FolderInfo> get_common_folders_size() {
  std::array<std::optional<FolderInfo>, COMMON_FOLDERS.size()> slots;
  parallel_for_each_index(COMMON_FOLDERS.size(), [&](std::size_t i) {
    const std::string path = expand_env_path(COMMON_FOLDERS[i].pattern);
    if (!metadata_readable(path)) return;
    const FolderMeasure m = measure_folder_tree(path);
    slots[i] = FolderInfo{std::string(COMMON_FOLDERS[i].name), path, m.size, m.file_count, m.folder_count};
  });
  std::vector<FolderInfo> infos;
  for (auto& slot : slots)
    if (slot) infos.push_back(std::move(*slot));
  sort_largest_first(infos);
  return infos;
}

std::vector<DriveInfo> get_drives_info() {
  std::vector<DriveInfo> drives;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string root = std::string(1, letter) + ":\\";
    if (!metadata_readable(root)) continue;
    // A failed call leaves both figures 0, as the drive is still there.
    const platform::VolumeSpace space = platform::disk_free_space(root).value_or(platform::VolumeSpace{});
    DriveInfo drive;
    drive.name = "Local Disk (" + std::string(1, letter) + ":)";
    drive.mount_point = root;
    drive.total_space = space.total;
    drive.available_space = space.available_to_caller;
    drive.used_space = space.total >= space.available_to_caller ? space.total - space.available_to_caller : 0;
    drive.file_system = "NTFS";
    drives.push_back(std::move(drive));
  }
  return drives;
}

AppResult<std::vector<FolderInfo>> analyze_folder(std::string_view path) {
  const std::string folder = expand_env_path(path);
  if (!metadata_readable(folder)) return std::unexpected(AppError::path_not_found(folder));
  auto entries = platform::list_folder(platform::to_native(folder));
  if (!entries)
    return std::unexpected(AppError::io("Failed to read folder " + folder, ErrorSource::os(entries.error())));
  auto infos = measure_entries(folder, *entries, measure_any_entry);
  sort_largest_first(infos);
  return infos;
}

AppResult<std::vector<FolderInfo>> analyze_drive(std::string_view drive_letter) {
  const std::string root = std::string(drive_letter) + ":\\";
  if (!metadata_readable(root)) return std::unexpected(AppError::path_not_found(root));
  auto entries = platform::list_folder(platform::to_native(root));
  if (!entries) {
    return std::unexpected(
        AppError::io("Failed to read drive " + std::string(drive_letter), ErrorSource::os(entries.error())));
  }
  // Only folders are answered, without the recycle bin and the other "$" folders and the
  // volume's own "System Volume Information".
  std::vector<FileTreeEntry> folders;
  for (FileTreeEntry& entry : *entries) {
    if (classify(entry) != Class::Folder) continue;
    const std::string real = entry.path.filename().string();
    if (real.starts_with('$') || real == "System Volume Information") continue;
    folders.push_back(std::move(entry));
  }
  auto infos = measure_entries(root, folders, measure_drive_folder);
  sort_largest_first(infos);
  return infos;
}

}  // namespace mykestrix::system
