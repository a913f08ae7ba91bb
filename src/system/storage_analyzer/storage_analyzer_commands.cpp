#include "system/storage_analyzer/storage_analyzer_commands.h"

#include "commands/answer.h"
#include "system/storage_analyzer/storage_analyzer.h"

namespace mykestrix::system {
namespace {

nlohmann::ordered_json folders_json(const std::vector<FolderInfo>& infos) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const FolderInfo& info : infos) array.push_back(folder_info_json(info));
  return array;
}

void answer_folders(shell::Invoke& call, const AppResult<std::vector<FolderInfo>>& infos) {
  if (!infos) {
    call.reject(infos.error().to_string());
    return;
  }
  call.resolve(folders_json(*infos));
}

// The measurements run in the command's own task, spread over the data-parallel pool.
void get_common_folders_size_command(shell::Invoke& call) { call.resolve(folders_json(get_common_folders_size())); }

void get_drives_info_command(shell::Invoke& call) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const DriveInfo& drive : get_drives_info()) array.push_back(drive_info_json(drive));
  call.resolve(std::move(array));
}

void analyze_folder_command(shell::Invoke& call) {
  auto path = commands::take_arg<std::string>(call, "path");
  if (!path) return;
  answer_folders(call, analyze_folder(*path));
}

void analyze_drive_command(shell::Invoke& call) {
  auto letter = commands::take_arg<std::string>(call, "driveLetter");
  if (!letter) return;
  answer_folders(call, analyze_drive(*letter));
}

}  // namespace

shell::ShellResult register_storage_analyzer_commands(commands::CommandRegistry& registry) {
  using commands::Mode;
  const commands::CommandEntry table[] = {
      {"get_common_folders_size", Mode::Async, get_common_folders_size_command},
      {"get_drives_info", Mode::Async, get_drives_info_command},
      {"analyze_folder", Mode::Async, analyze_folder_command},
      {"analyze_drive", Mode::Async, analyze_drive_command},
  };
  return registry.add(table);
}

}  // namespace mykestrix::system
