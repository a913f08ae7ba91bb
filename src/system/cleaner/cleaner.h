#pragma once
// The cleaner: how many bytes of files a folder holds, and emptying folders with a log of how
// much went. The folders themselves stay; links inside are removed, never followed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mykestrix::system {

// %temp% (lower case) through TEMP, else %USERPROFILE%, else the text itself; a text joining
// paths with " and " gets each piece resolved and the pieces joined with ";".
std::string resolve_clean_path(std::string_view text);

// "\nCleaning {path}...\nRemoved {n} items\n" per path, in the order given.
std::string clean_directories(const std::vector<std::string>& paths);

// The recorded lengths of the files down to 10 levels below the folder; 0 when it is missing.
std::uint64_t scan_directory(std::string_view path);

}  // namespace mykestrix::system
