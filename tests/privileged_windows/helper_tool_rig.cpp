#include "tests/privileged_windows/helper_tool_rig.h"

#include <gtest/gtest.h>

#include "platform/environment.h"
#include "platform/paths.h"

namespace mykestrix::test {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Where Windows keeps the tool, as the stand-ins put it there.
fs::path system_place(const std::string& tool) {
  return (tool == "powershell.exe" ? powershell_folder() : system_folder()) / tool;
}

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

}  // namespace

HelperToolRig::HelperToolRig(std::vector<std::string> tools) : names_(std::move(tools)), path_dir_("mk-decoys") {
  for (const std::string& name : names_) {
    tools_.install_tool(name);
    tools_.install_tool(name, path_dir_.path());
    helper_folder_decoys_.push_back(tools_.install_tool(name, fs::path(MK_PRODUCT_DIR)));
  }
}

HelperToolRig::~HelperToolRig() {
  std::error_code ec;
  for (const fs::path& decoy : helper_folder_decoys_) fs::remove(decoy, ec);
}

InvokeRun HelperToolRig::run(const std::vector<std::pair<std::string, std::string>>& commands,
                             std::vector<std::pair<std::string, std::string>> env) const {
  const std::string decoys = platform::to_windows(path_dir_.path()).value_or(path_dir_.path().string());
  env.emplace_back("PATH", decoys + ";" + platform::get_env("PATH").value_or(""));
  return invoke(commands, std::move(env));
}

std::vector<json> HelperToolRig::calls(const std::string& tool) const {
  auto found = tools_.tool_calls(tool);
  for (const json& call : found) {
    EXPECT_TRUE(same_file(platform::to_native(call.value("exe", "")), system_place(tool)))
        << tool << " ran from elsewhere than the system folder: " << call.dump();
  }
  return found;
}

void HelperToolRig::expect_only_system_tools() const {
  for (const json& call : tools_.tool_calls()) {
    const std::string tool = call.value("tool", "");
    EXPECT_TRUE(same_file(platform::to_native(call.value("exe", "")), system_place(tool)))
        << tool << " ran from elsewhere than the system folder: " << call.dump();
  }
}

std::vector<std::string> arguments_of(const json& call) {
  auto argv = call.value("argv", std::vector<std::string>{});
  if (argv.empty()) return argv;
  return {argv.begin() + 1, argv.end()};
}

}  // namespace mykestrix::test
