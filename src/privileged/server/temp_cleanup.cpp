#include "privileged/server/temp_cleanup.h"

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/environment.h"
#include "platform/file_tree.h"
#include "platform/paths.h"

namespace mykestrix::privileged {

namespace {

namespace fs = std::filesystem;

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_drive_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "C:\…", "\\server\share\…", or a path of this machine ("/…"); not "C:x", "\x" or "x".
bool is_absolute(std::string_view path) {
  if (path.size() >= 3 && is_drive_letter(path[0]) && path[1] == ':' && is_separator(path[2])) return true;
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') return true;
  return !path.empty() && path[0] == '/';
}

// The root of the path's drive or share ("C:\", "\\server\share\", "/").
std::string root_of(std::string_view path) {
  if (path[0] == '/') return "/";
  if (path[1] == ':') return std::string(path.substr(0, 2)) + "\\";
  std::size_t separators = 0;
  for (std::size_t i = 2; i < path.size(); ++i) {
    if (is_separator(path[i]) && ++separators == 2) return std::string(path.substr(0, i + 1));
  }
  return std::string(path) + "\\";
}

fs::path resolved(std::string_view windows_path) {
  std::error_code ec;
  fs::path native = fs::weakly_canonical(platform::to_native(windows_path), ec);
  if (ec) native = fs::absolute(platform::to_native(windows_path), ec).lexically_normal();
  // "a/b/" and "a/b" name the same folder.
  if (!native.has_filename() && native.has_parent_path() && native != native.root_path()) native = native.parent_path();
  return native;
}

std::optional<std::string> refusal(const std::optional<std::string>& temp) {
  if (!temp || temp->empty()) return "TEMP is not set";
  if (!is_absolute(*temp)) return "TEMP is not an absolute path: " + *temp;
  const fs::path folder = resolved(*temp);
  if (folder == folder.root_path() || folder == resolved(root_of(*temp))) return "TEMP names a drive root: " + *temp;
  if (const auto profile = platform::get_env("USERPROFILE");
      profile && !profile->empty() && folder == resolved(*profile))
    return "TEMP names the user profile folder: " + *temp;
  return std::nullopt;
}

}  // namespace

std::expected<std::string, std::string> clear_temp_folder() {
  const std::optional<std::string> temp = platform::get_env("TEMP");
  if (auto refused = refusal(temp)) return std::unexpected("Temp cleanup refused: " + *refused);
  // Like a cleanup that ignores its errors: what cannot be listed or removed stays.
  if (auto entries = platform::list_folder(resolved(*temp))) {
    for (const platform::FileTreeEntry& entry : *entries) (void)platform::remove_entry(entry.path);
  }
  return std::string("Temp files cleared");
}

}  // namespace mykestrix::privileged
