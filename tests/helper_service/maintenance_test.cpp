// The real helper carrying out system utilities, the memory diagnostic and the deletion of
// restore points, with the recording tool fake where Windows keeps each tool.
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/helper_service/helper_harness.h"
#include "tests/support/files.h"

namespace mykestrix::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
namespace rq = privileged::request;
namespace rs = privileged::response;
using privileged::PrivilegedResponse;

const std::string FREQUENCY_STATEMENT =
    "New-ItemProperty -Path 'HKLM:\\Software\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore' "
    "-Name 'SystemRestorePointCreationFrequency' -Value 0 -PropertyType DWord -Force";

std::vector<std::string> powershell_argv(const std::string& script) {
  return {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command", script};
}

std::vector<std::string> arguments_of(const json& call) {
  auto argv = call["argv"].get<std::vector<std::string>>();
  return {argv.begin() + 1, argv.end()};
}

PrivilegedResponse failed(std::string message) { return rs::Error{"PRIVILEGED_OPERATION_FAILED", std::move(message)}; }

class HelperMaintenance : public ::testing::Test {
 protected:
  void SetUp() override {
    // The helper empties the TEMP it inherits: it must be this test's own folder.
    if (const char* old = std::getenv("TEMP")) saved_temp_ = old;
    ::setenv("TEMP", temp_.path().c_str(), 1);
    machine().install_tool("powershell.exe", machine().system32() / "WindowsPowerShell" / "v1.0");
    helper.emplace(harness.args(), harness.machine().root());
    ASSERT_EQ(ask(rq::Ping{}), PrivilegedResponse(rs::Ok{}));
  }
  void TearDown() override {
    if (helper) {
      EXPECT_EQ(ask(rq::Shutdown{}), PrivilegedResponse(rs::Ok{}));
      EXPECT_EQ(helper->wait_for_exit(10s), 0);
    }
    if (saved_temp_) {
      ::setenv("TEMP", saved_temp_->c_str(), 1);
    } else {
      ::unsetenv("TEMP");
    }
  }
  TestMachine& machine() { return harness.machine(); }
  PrivilegedResponse ask(const privileged::PrivilegedRequest& request) {
    auto reply = exchange(harness.pipe_name(), harness.token(), request);
    EXPECT_TRUE(reply.has_value()) << reply.error();
    return reply.value_or(rs::Error{"test", "no reply"});
  }

  TempDir temp_{"mk-temp"};
  std::optional<std::string> saved_temp_;
  HelperHarness harness;
  std::optional<HelperChild> helper;
};

TEST_F(HelperMaintenance, EachUtilityRunsItsScriptAndAnswersTheWholeOutput) {
  const std::vector<std::pair<std::string, std::string>> utilities = {
      {"sfc", "sfc /scannow"},
      {"dism", "DISM /Online /Cleanup-Image /RestoreHealth"},
      {"chkdsk", "chkdsk C: /f /r /x"},
      {"reset-ip", "netsh int ip reset"},
      {"renew-ip", "ipconfig /renew"},
      {"release-ip", "ipconfig /release"},
      {"flush-dns", "ipconfig /flushdns"},
      {"reset-winsock", "netsh winsock reset"},
      {"gpupdate", "gpupdate /force"},
      {"powerplan", "powercfg /getactivescheme"},
      {"power-list", "powercfg /list"},
      {"defrag-analyze", "defrag C: /A"},
      {"disk-cleanup", "Start-Process cleanmgr.exe -ArgumentList '/sagerun:1'; Write-Output 'Disk Cleanup launched'"},
  };
  machine().script_tool("powershell.exe", {{"answers", {{{"stdout", "\r\n  done \r\n"}, {"stderr", "note"}}}}});
  for (const auto& [id, script] : utilities) {
    EXPECT_EQ(ask(rq::RunSystemUtility{id}), PrivilegedResponse(rs::Text{"\r\n  done \r\n\nnote"})) << id;
  }
  const auto calls = machine().tool_calls("powershell.exe");
  ASSERT_EQ(calls.size(), utilities.size());
  for (std::size_t i = 0; i < utilities.size(); ++i) {
    EXPECT_EQ(arguments_of(calls[i]), powershell_argv(utilities[i].second)) << utilities[i].first;
    EXPECT_EQ(calls[i]["stdin"], "") << utilities[i].first;
    EXPECT_EQ(calls[i]["creation_flags"], "0x08000000") << utilities[i].first;
  }
}

TEST_F(HelperMaintenance, UnknownUtilitiesAndFailedRunsAreErrors) {
  for (const char* id : {"SFC", "sfc ", "", "temp-cleanup;sfc"}) {
    EXPECT_EQ(ask(rq::RunSystemUtility{id}), failed("Invalid input for system utility: Unknown system utility"))
        << '"' << id << '"';
  }
  EXPECT_TRUE(machine().tool_calls().empty());
  machine().script_tool("powershell.exe", {{"answers", {{{"stderr", "\r\nAccess denied.\r\n"}, {"exit_code", 5}}}}});
  EXPECT_EQ(ask(rq::RunSystemUtility{"chkdsk"}),
            failed("powershell.exe failed with status exit code: 5: Access denied."));
}

TEST_F(HelperMaintenance, TempCleanupEmptiesTempWithoutFollowingLinks) {
  TempDir outside("mk-outside");
  std::ofstream(outside.path() / "sentinel.txt") << "still here";
  const fs::path temp = temp_.path();
  std::ofstream(temp / "a.tmp") << "x";
  std::ofstream(temp / "read-only.tmp") << "x";
  fs::permissions(temp / "read-only.tmp", fs::perms::owner_read);
  fs::create_directories(temp / "nested" / "deeper");
  std::ofstream(temp / "nested" / "deeper" / "b.tmp") << "x";
  fs::create_directory_symlink(outside.path(), temp / "link-to-folder");
  fs::create_directory_symlink(outside.path(), temp / "nested" / "inner-link");
  fs::create_symlink(outside.path() / "sentinel.txt", temp / "link-to-file");

  EXPECT_EQ(ask(rq::RunSystemUtility{"temp-cleanup"}), PrivilegedResponse(rs::Text{"Temp files cleared"}));
  EXPECT_TRUE(fs::is_directory(temp)) << "TEMP itself stays";
  EXPECT_TRUE(fs::is_empty(temp));
  EXPECT_EQ(read_file(outside.path() / "sentinel.txt"), "still here");
  EXPECT_TRUE(machine().tool_calls().empty()) << "no PowerShell run empties TEMP";
}

TEST_F(HelperMaintenance, MemoryDiagnosticStartsDetachedWithItsWindow) {
  EXPECT_EQ(ask(rq::ScheduleMemoryDiagnostic{}),
            failed("failed to schedule Windows Memory Diagnostic: The system cannot find the file specified. "
                   "(os error 2)"));
  machine().install_tool("MdSched.exe");
  EXPECT_EQ(ask(rq::ScheduleMemoryDiagnostic{}),
            PrivilegedResponse(rs::Text{"Windows Memory Diagnostic has been scheduled to run on next restart."}));
  ASSERT_TRUE(wait_until([&] { return machine().tool_calls("MdSched.exe").size() == 1; }));
  const json call = machine().tool_calls("MdSched.exe")[0];
  EXPECT_EQ(call["argv"].size(), 1u);
  EXPECT_EQ(call["creation_flags"], "0x00000000");
  EXPECT_NE(call["ppid"], helper->pid()) << "the helper does not keep it as its child";
}

TEST_F(HelperMaintenance, DeletingRestorePointsResetsTheFrequencyOnlyAfterVssadminSucceeded) {
  machine().install_tool("vssadmin.exe");
  machine().script_tool("vssadmin.exe",
                        {{"answers", {{{"times", 1}, {"stdout", "Error: No items found.\r\n"}, {"exit_code", 2}}}}});
  EXPECT_EQ(ask(rq::DeleteAllRestorePoint{}),
            failed("vssadmin failed with status exit code: 2: Error: No items found."));
  EXPECT_TRUE(machine().tool_calls("powershell.exe").empty()) << "the frequency is not touched";

  EXPECT_EQ(ask(rq::DeleteAllRestorePoint{}), PrivilegedResponse(rs::Ok{}));
  const auto deletions = machine().tool_calls("vssadmin.exe");
  ASSERT_EQ(deletions.size(), 2u);
  EXPECT_EQ(arguments_of(deletions[1]), (std::vector<std::string>{"delete", "shadows", "/all", "/quiet"}));
  const auto resets = machine().tool_calls("powershell.exe");
  ASSERT_EQ(resets.size(), 1u);
  EXPECT_EQ(arguments_of(resets[0]), powershell_argv(FREQUENCY_STATEMENT));
  EXPECT_EQ(FREQUENCY_STATEMENT.size(), 169u);
}

}  // namespace
}  // namespace mykestrix::test
