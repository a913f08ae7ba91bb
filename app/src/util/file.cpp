#include "util/file.h"

#include "util/log.h"

namespace kxmirror {

std::string vl_file_build_path(const std::string& dir, const char* name) {
  std::string path = dir;
  path += VL_PATH_SEPARATOR;
  path += name;
  return path;
}

std::optional<std::string> vl_file_get_local_path(const char* name) {
  std::optional<std::string> executable_path = vl_file_get_executable_path();
  if (!executable_path) {
    return std::nullopt;
  }
  std::size_t sep = executable_path->rfind(VL_PATH_SEPARATOR);
  if (sep == std::string::npos) {
    LOGE("Unexpected executable path: \"%s\" (it should contain a '%c')", executable_path->c_str(), VL_PATH_SEPARATOR);
    return std::nullopt;
  }
  return vl_file_build_path(executable_path->substr(0, sep), name);
}

}  // namespace kxmirror
