#pragma once
// The few file functions of the client: its own path, a file beside it, the regular-file test.

#include <optional>
#include <string>

namespace kxmirror {

// The full path of the running program, or none.
std::optional<std::string> vl_file_get_executable_path();
// The path of name in the folder of the running program, or none.
std::optional<std::string> vl_file_get_local_path(const char* name);
// Joins a folder and a name with the path separator.
std::string vl_file_build_path(const std::string& dir, const char* name);
bool vl_file_is_regular(const char* path);

// This machine's path separator.
extern const char VL_PATH_SEPARATOR;

}  // namespace kxmirror
