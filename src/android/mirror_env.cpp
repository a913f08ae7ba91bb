#include "android/mirror_env.h"

#include <system_error>

#include "android/tool_files.h"
#include "platform/environment.h"

namespace mykestrix::android {

std::vector<std::pair<std::string, std::string>> mirror_client_env(const std::filesystem::path& server_file,
                                                                   const std::filesystem::path& client_dir) {
  std::vector<std::pair<std::string, std::string>> env{{"KXMIRROR_SERVER_PATH", server_file.string()}};
  const auto beside = client_dir / ADB_FILE;
  std::error_code ec;
  if (!platform::get_env("ADB") && std::filesystem::exists(beside, ec)) env.emplace_back("ADB", beside.string());
  return env;
}

}  // namespace mykestrix::android
