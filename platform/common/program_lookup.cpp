// Program lookup: the same rules on every system, over the facts of program_lookup.h.
#include "platform/common/program_lookup.h"

#include <fmt/format.h>

#include <optional>
#include <system_error>
#include <vector>

#include "platform/common/text_util.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace mykestrix::platform {

using detail::iequals;
using program_lookup_detail::is_program_file;
using program_lookup_detail::path_folder_file;
using program_lookup_detail::PATH_LIST_SEPARATOR;
using program_lookup_detail::path_text;
using program_lookup_detail::system_folder;
using program_lookup_detail::with_subject;

SysError program_lookup_detail::with_subject(SysError err, std::string_view subject) {
  err.message += fmt::format(" ({})", subject);
  return err;
}

namespace {

// The name, then the name + ".exe" unless it ends in ".exe" already.
std::vector<std::string> tool_file_names(std::string_view name) {
  std::vector<std::string> names{std::string(name)};
  if (name.size() < 4 || !iequals(name.substr(name.size() - 4), ".exe")) names.push_back(std::string(name) + ".exe");
  return names;
}

bool looks_like_path(std::string_view program) {
  return program.find('/') != std::string_view::npos || program.find('\\') != std::string_view::npos ||
         (program.size() >= 2 && program[1] == ':');
}

// Where Windows keeps powershell.exe, below the system folder.
constexpr std::string_view POWERSHELL_FOLDER = "WindowsPowerShell\\v1.0";

}  // namespace

std::optional<fs::path> find_windows_tool(std::string_view name) {
  if (name.empty() || looks_like_path(name)) return std::nullopt;
  const std::string system32 = system_folder();
  for (const std::string& folder :
       {system32, known_folder(KnownFolder::Windows), windows_path_join(system32, POWERSHELL_FOLDER)}) {
    for (const std::string& file : tool_file_names(name)) {
      // to_native matches the name case-insensitively, as Windows does.
      fs::path path = to_native(windows_path_join(folder, file));
      if (is_program_file(path)) return path;
    }
  }
  const std::optional<std::string> path_var = get_env("PATH");
  std::string_view dirs = path_var ? std::string_view(*path_var) : std::string_view();
  while (!dirs.empty()) {
    const auto separator = dirs.find(PATH_LIST_SEPARATOR);
    const std::string_view dir = dirs.substr(0, separator);
    dirs = separator == std::string_view::npos ? std::string_view() : dirs.substr(separator + 1);
    if (dir.empty()) continue;
    for (const std::string& file : tool_file_names(name)) {
      fs::path path = path_folder_file(dir, file);
      if (is_program_file(path)) return path;
    }
  }
  return std::nullopt;
}

std::optional<std::string> system_tool_path(std::string_view name) {
  if (name.empty() || looks_like_path(name)) return std::nullopt;
  std::string file(name);
  if (file.find('.') == std::string::npos) file += ".exe";
  std::string folder = system_folder();
  if (iequals(file, "powershell.exe")) folder = windows_path_join(folder, POWERSHELL_FOLDER);
  std::string path = windows_path_join(folder, file);
  std::error_code ec;
  if (!fs::is_regular_file(to_native(path), ec)) return std::nullopt;
  return path;
}

std::expected<fs::path, SysError> resolve_program(std::string_view program) {
  if (program.empty()) return std::unexpected(sys_error(ERROR_FILE_NOT_FOUND));
  fs::path path;
  if (looks_like_path(program)) {
    path = to_native(program);
  } else if (auto found = find_windows_tool(program)) {
    path = *found;
  } else {
    return std::unexpected(with_subject(sys_error(ERROR_FILE_NOT_FOUND), program));
  }
  std::error_code ec;
  if (!fs::exists(path, ec)) return std::unexpected(with_subject(sys_error(ERROR_FILE_NOT_FOUND), path_text(path)));
  if (!is_program_file(path)) return std::unexpected(with_subject(sys_error(ERROR_ACCESS_DENIED), path_text(path)));
  return fs::absolute(path, ec);
}

}  // namespace mykestrix::platform
