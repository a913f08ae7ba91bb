#pragma once
// A folder laid out like the product for the helper search (mykestrix-service.exe being
// the scripted fake helper, hwmon/v1 with the wrapper file), a private pipe folder, and
// the fake's script and log. A request the fake had no script for fails the test when the
// rig goes.
#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "privileged/client/manager.h"
#include "privileged/client/reply_checks.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_machine.h"

namespace mykestrix::test {

class HelperRig {
 public:
  // With `own_machine`, a machine profile of the rig's own is in use while it lives (the
  // launch reads its switches); without, the caller provides one.
  explicit HelperRig(nlohmann::json script = nlohmann::json::object(), bool own_machine = true);
  ~HelperRig();
  HelperRig(const HelperRig&) = delete;
  HelperRig& operator=(const HelperRig&) = delete;

  void set_script(const nlohmann::json& script) const;
  // Every line the fake logged: {"argv"} per start, {"type","token_ok","line"} per request.
  std::vector<nlohmann::json> log() const;
  std::vector<std::string> request_types() const;
  std::vector<std::vector<std::string>> launches() const;

  privileged::PrivilegedHelperManager::Options options(platform::Clock* clock = nullptr) const;
  const std::filesystem::path& folder() const { return dir_.path(); }
  TestMachine& machine() { return *machine_; }
  std::filesystem::path hwmon_dir() const { return dir_.path() / "hwmon" / "v1"; }

 private:
  std::optional<TestMachine> machine_;
  TempDir dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

// A helper call's result with its error as the text the command answers.
template <typename T>
std::expected<T, std::string> as_text(const privileged::HelperResult<T>& result) {
  if (!result) return std::unexpected(result.error().to_string());
  if constexpr (std::is_void_v<T>)
    return {};
  else
    return *result;
}

// Waits (real time) until `pid` has ended; false after `timeout_ms`.
bool wait_process_gone(std::uint32_t pid, int timeout_ms);

}  // namespace mykestrix::test
