#pragma once
// The path plugin ("path"): the user's and the application's folders and Windows path text
// handled the Windows way (both slash kinds, drive letters).
//   resolve_directory {directory: "Document" | "AppData" | "AppLocalData" | "AppLog" |
//       "AppConfig" | "AppCache" | "Home" | "Temp" | "Download" | "Desktop" | "Picture" |
//       "Audio" | "Video" | "Public" | "Cache" | "Config" | "Data" | "Resource"} -> path
//   join {paths: [...]} -> path;  dirname, basename, extname, normalize {path} -> text
//   is_absolute {path} -> bool
#include <string>
#include <string_view>

#include "platform/shell/plugin.h"

namespace mykestrix::shell::path_plugin {

// Windows path text helpers (exposed for tests).
std::string join(const std::vector<std::string>& parts);
std::string dirname(std::string_view path);
std::string basename(std::string_view path);
std::string extname(std::string_view path);
std::string normalize(std::string_view path);  // one backslash, "." and ".." resolved
bool is_absolute(std::string_view path);

class PathPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "path"; }
  bool invoke(std::string_view command, Invoke& call) override;
};

}  // namespace mykestrix::shell::path_plugin
