#pragma once
// The one command line that CreateProcessW takes, built from an argument vector so that the
// child's own splitting (CommandLineToArgvW, the C runtime's argv) gives the vector back.

#include <optional>
#include <string>

namespace kxmirror {

// Every argument in double quotes, separated by single spaces, in UTF-8. argv ends with
// nullptr.
std::string vl_command_join_windows(const char* const argv[]);

// The same in UTF-16, or none when an argument is not valid UTF-8 or memory runs out.
std::optional<std::wstring> vl_command_serialize_windows(const char* const argv[]);

}  // namespace kxmirror
