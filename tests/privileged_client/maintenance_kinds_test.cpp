// Restore points and process termination as the application asks for them: the helper
// client, the real mykestrix-service it starts elevated, and the recording tool fake as
// PowerShell and taskkill.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "privileged/client/manager.h"
#include "privileged/client/reply_checks.h"
#include "tests/privileged_client/helper_rig.h"
#include "tests/support/test_machine.h"

namespace mykestrix::privileged {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const std::string FREQUENCY_STATEMENT =
    "New-ItemProperty -Path 'HKLM:\\Software\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore' "
    "-Name 'SystemRestorePointCreationFrequency' -Value 0 -PropertyType DWord -Force";

std::vector<std::string> arguments_of(const json& call) {
  auto argv = call["argv"].get<std::vector<std::string>>();
  return {argv.begin() + 1, argv.end()};
}

class MaintenanceKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    rig_.machine().install_tool("powershell.exe", rig_.machine().system32() / "WindowsPowerShell" / "v1.0");
    PrivilegedHelperManager::Options options;
    options.locations.resource_dir = std::filesystem::path(MYKESTRIX_PRODUCT_DIR);
    manager_.emplace(options);
    auto started = manager_->start("maintenance test");
    ASSERT_TRUE(started) << started.error().to_string();
  }
  void TearDown() override {
    if (!manager_ || !manager_->session()) return;
    const auto helper = manager_->session()->helper_pid;
    manager_->shutdown();
    EXPECT_TRUE(test::wait_process_gone(helper, 5000));
  }
  test::TestMachine& machine() { return rig_.machine(); }
  // The reply as the restore-point and kill commands read it.
  std::expected<bool, std::string> ask(const PrivilegedRequest& request) {
    auto reply = manager_->request(request);
    if (!reply) return std::unexpected(reply.error().to_string());
    return test::as_text(expect_bool_response(*reply));
  }
  std::vector<std::string> last_script_call() {
    const auto calls = machine().tool_calls("powershell.exe");
    if (calls.empty()) return {};
    return arguments_of(calls.back());
  }

  test::HelperRig rig_;
  std::optional<PrivilegedHelperManager> manager_;
};

std::vector<std::string> powershell_argv(const std::string& script) {
  return {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command", script};
}

TEST_F(MaintenanceKinds, RestorePointScriptsKeepTheDescriptionLiteral) {
  struct Case {
    const char* name;
    PrivilegedRequest request;
    std::string script;
  };
  const std::vector<Case> cases = {
      {"enable", request::EnableSystemRestore{}, "Enable-ComputerRestore -Drive 'C:\\' -ErrorAction Stop"},
      {"plain description", request::CreateRestorePoint{"Before driver update"},
       "Checkpoint-Computer -Description 'Before driver update' -ErrorAction Stop; " + FREQUENCY_STATEMENT},
      {"quotes, dollar, brackets and semicolon", request::CreateRestorePoint{"'\xE2\x80\x99\"$(x);"},
       "Checkpoint-Computer -Description '''\xE2\x80\x99\xE2\x80\x99\"$(x);' -ErrorAction Stop; " +
           FREQUENCY_STATEMENT},
      {"every typographic single quote and a backtick",
       request::CreateRestorePoint{"\xE2\x80\x98\xE2\x80\x9A\xE2\x80\x9B `whoami` \xE2\x80\x9C"},
       "Checkpoint-Computer -Description '\xE2\x80\x98\xE2\x80\x98\xE2\x80\x9A\xE2\x80\x9A\xE2\x80\x9B\xE2\x80\x9B "
       "`whoami` \xE2\x80\x9C' -ErrorAction Stop; " +
           FREQUENCY_STATEMENT},
      {"restore", request::RestoreRestorePoint{4294967295u},
       "Restore-Computer -SequenceNumber 4294967295 -ErrorAction Stop; " + FREQUENCY_STATEMENT},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ask(c.request), true) << c.name;
    EXPECT_EQ(last_script_call(), powershell_argv(c.script)) << c.name;
  }
}

TEST_F(MaintenanceKinds, AFailedCheckpointFailsTheRequest) {
  machine().script_tool(
      "powershell.exe",
      {{"answers",
        {{{"stderr", "Checkpoint-Computer : A new system restore point cannot be created.\r\n"}, {"exit_code", 1}}}}});
  EXPECT_EQ(ask(request::CreateRestorePoint{"x"}),
            std::unexpected(std::string("PRIVILEGED_OPERATION_FAILED: powershell.exe failed with status exit code: 1: "
                                        "Checkpoint-Computer : A new system restore point cannot be created.")));
}

TEST_F(MaintenanceKinds, KillProcessRunsTaskkillAndReportsItsFailure) {
  // Without taskkill in the system folder (the shipped profile has one of its own).
  std::filesystem::remove(machine().system32() / "taskkill.exe");
  EXPECT_EQ(ask(request::KillProcess{4242}),
            std::unexpected(std::string("PRIVILEGED_OPERATION_FAILED: failed to run taskkill: program not found")));
  machine().install_tool("taskkill.exe");
  machine().script_tool("taskkill.exe",
                        {{"answers",
                          {{{"times", 1}, {"stdout", "SUCCESS: The process with PID 4242 has been terminated.\r\n"}},
                           {{"stderr", "ERROR: The process \"4242\" not found.\r\n"}, {"exit_code", 128}}}}});
  EXPECT_EQ(ask(request::KillProcess{4242}), true);
  EXPECT_EQ(ask(request::KillProcess{4242}),
            std::unexpected(std::string("PRIVILEGED_OPERATION_FAILED: taskkill failed with status exit code: 128: "
                                        "ERROR: The process \"4242\" not found.")));
  const auto calls = machine().tool_calls("taskkill.exe");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(arguments_of(calls[0]), (std::vector<std::string>{"/PID", "4242", "/F"}));
  EXPECT_EQ(calls[0]["creation_flags"], "0x08000000");
}

TEST_F(MaintenanceKinds, NoneOfThemIsUnsupported) {
  machine().install_tool("taskkill.exe");
  machine().install_tool("vssadmin.exe");
  machine().install_tool("MdSched.exe");
  const std::vector<PrivilegedRequest> kinds = {
      request::EnableSystemRestore{},   request::CreateRestorePoint{"x"},       request::RestoreRestorePoint{1},
      request::DeleteAllRestorePoint{}, request::RunSystemUtility{"powerplan"}, request::ScheduleMemoryDiagnostic{},
      request::KillProcess{1}};
  for (const auto& kind : kinds) {
    auto reply = manager_->request(kind);
    ASSERT_TRUE(reply) << request_tag(kind) << ": " << reply.error().to_string();
    EXPECT_FALSE(std::holds_alternative<response::Error>(*reply))
        << request_tag(kind) << ": " << debug_response(*reply);
  }
}

}  // namespace
}  // namespace mykestrix::privileged
