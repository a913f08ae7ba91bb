#pragma once
// The environment additions of every mirroring-client run (a cast or a listing).
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace mykestrix::android {

// KXMIRROR_SERVER_PATH names the device-server file. On Windows the client finds the adb
// shipped beside it by the process search; here it reads only ADB and PATH, so ADB names
// that adb when the environment sets none.
std::vector<std::pair<std::string, std::string>> mirror_client_env(const std::filesystem::path& server_file,
                                                                   const std::filesystem::path& client_dir);

}  // namespace mykestrix::android
