#pragma once
// Tools the game launcher uses around a running game: priority and affinity, whether a
// process runs, ending processes by name, an executable's icon and a folder's size.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "error/app_error.h"

namespace mykestrix::gaming {

// "idle", "below_normal", "normal", "above_normal", "high", "realtime" in any letter case.
AppResult<void> set_process_priority(std::uint32_t pid, const std::string& priority);
// Bits of cores below 64; numbers of 64 and above add nothing.
AppResult<void> set_process_affinity(std::uint32_t pid, const std::vector<std::uint32_t>& cores);
bool is_process_running(std::uint32_t pid);
// Ends the first process of each name (with or without ".exe", any case) by force with
// taskkill; answers the names that matched, as sent. Never fails.
std::vector<std::string> kill_processes(const std::vector<std::string>& process_names);

// `text` as one PowerShell single-quoted literal: each ' and each of U+2018 to U+201B (which
// PowerShell also reads as single quotes) doubled.
std::string powershell_single_quoted(std::string_view text);
std::string icon_script(std::string_view exe_path);
// "data:image/png;base64,…" of the icon Windows associates with the file.
AppResult<std::string> extract_exe_icon(const std::string& exe_path);

// Total bytes of the files below `path`, following links; PathNotFound when the path has
// no metadata.
AppResult<std::uint64_t> get_folder_size(const std::string& path);
// 0 when the folder cannot be listed; a folder already on the walk's current path (reached
// again through a link) is not entered again.
std::uint64_t calculate_folder_size(const std::filesystem::path& folder);

}  // namespace mykestrix::gaming
