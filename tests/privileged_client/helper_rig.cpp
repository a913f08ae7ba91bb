#include "tests/privileged_client/helper_rig.h"

#include <chrono>
#include <fstream>

#include <gtest/gtest.h>
#include <thread>

#include "platform/environment.h"
#include "platform/process.h"
#include "tests/support/test_machine.h"

namespace mykestrix::test {

HelperRig::HelperRig(nlohmann::json script, bool own_machine) : dir_("mk-pc") {
  if (own_machine) machine_.emplace();
  namespace fs = std::filesystem;
  fs::create_directories(hwmon_dir());
  std::ofstream(hwmon_dir() / std::string(privileged::HWMON_WRAPPER_FILE)) << "stand-in";
  fs::create_symlink(MK_FAKE_HELPER, dir_.path() / std::string(privileged::HELPER_PROGRAM_FILE));
  fs::create_directories(dir_.path() / "pipes");
  const std::vector<std::pair<std::string, std::string>> env{
      {"MK_FAKE_HELPER_SCRIPT", (dir_.path() / "script.json").string()},
      {"MK_FAKE_HELPER_LOG", (dir_.path() / "helper.jsonl").string()},
      {"MYKESTRIX_PIPE_DIR", (dir_.path() / "pipes").string()}};
  for (const auto& [name, value] : env) {
    saved_env_.emplace_back(name, platform::get_env(name));
    platform::set_env(name, value);
  }
  for (const char* name : {"MYKESTRIX_HWMON_DIR", "MYKESTRIX_HWMON_BACKEND"}) {
    saved_env_.emplace_back(name, platform::get_env(name));
    platform::unset_env(name);
  }
  set_script(script);
}

HelperRig::~HelperRig() {
  // A request the test gave the fake no reply for means the test does not know what the code
  // under test sends: that fails the test rather than passing on a made-up answer.
  for (const auto& line : log())
    if (line.value("unscripted", false))
      ADD_FAILURE() << "the fake helper got a request with no scripted reply: " << line["line"].get<std::string>();
  for (const auto& [name, value] : saved_env_) {
    if (value)
      platform::set_env(name, *value);
    else
      platform::unset_env(name);
  }
}

void HelperRig::set_script(const nlohmann::json& script) const {
  std::ofstream(dir_.path() / "script.json") << script.dump();
}

std::vector<nlohmann::json> HelperRig::log() const { return read_json_lines(dir_.path() / "helper.jsonl"); }

std::vector<std::string> HelperRig::request_types() const {
  std::vector<std::string> out;
  for (const auto& l : log())
    if (l.contains("type")) out.push_back(l["type"].get<std::string>());
  return out;
}

std::vector<std::vector<std::string>> HelperRig::launches() const {
  std::vector<std::vector<std::string>> out;
  for (const auto& l : log())
    if (l.contains("argv")) out.push_back(l["argv"].get<std::vector<std::string>>());
  return out;
}

privileged::PrivilegedHelperManager::Options HelperRig::options(platform::Clock* clock) const {
  privileged::PrivilegedHelperManager::Options o;
  o.locations.program_dir = dir_.path();
  o.clock = clock;
  return o;
}

bool wait_process_gone(std::uint32_t pid, int timeout_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (platform::process_exists(pid)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace mykestrix::test
