#pragma once
// Where disk space goes: the user's common folders, the drives, and the entries of one folder
// or drive, measured from the directory listings (no file is opened), largest first.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/app_error.h"

namespace mykestrix::system {

struct FolderInfo {
  std::string name;
  std::string path;  // Windows path text
  std::uint64_t size = 0;
  std::uint64_t file_count = 0;
  std::uint64_t folder_count = 0;
};

struct DriveInfo {
  std::string name;         // "Local Disk (C:)"
  std::string mount_point;  // "C:\"
  std::uint64_t total_space = 0;
  std::uint64_t available_space = 0;
  std::uint64_t used_space = 0;
  std::string file_system;  // always "NTFS": the volume is not asked
};

nlohmann::ordered_json folder_info_json(const FolderInfo& info);
nlohmann::ordered_json drive_info_json(const DriveInfo& info);

// The counts of one measurement.
struct FolderMeasure {
  std::uint64_t size = 0;
  std::uint64_t file_count = 0;
  std::uint64_t folder_count = 0;
};

// %USERPROFILE%, %TEMP% (or %temp%), %APPDATA% and %LOCALAPPDATA%, in that order; a placeholder
// whose variable is unset stays.
std::string expand_env_path(std::string_view text);

// The tree under `root` (Windows path text) down to 3 levels below it, links not entered.
FolderMeasure measure_folder_tree(std::string_view root);
// The folder's own entries, without descending; (0, 0, 0) when it cannot be listed.
FolderMeasure measure_folder_level(std::string_view folder);

std::vector<FolderInfo> get_common_folders_size();
std::vector<DriveInfo> get_drives_info();
AppResult<std::vector<FolderInfo>> analyze_folder(std::string_view path);
AppResult<std::vector<FolderInfo>> analyze_drive(std::string_view drive_letter);

}  // namespace mykestrix::system
