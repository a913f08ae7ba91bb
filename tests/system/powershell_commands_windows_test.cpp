// The commands that run PowerShell with the user's rights, through mykestrix-invoke.exe on
// Windows: powershell.exe is the recording tool fake where Windows keeps it.
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/invoke_run.h"
#include "tests/support/tool_stand_ins.h"
#include "tests/system/powershell_cases.h"
#include "tests/system/tool_places_windows.h"

namespace mykestrix::test {
namespace {

using nlohmann::json;
using namespace powershell_cases;

std::vector<std::string> script_argv(const std::string& script) {
  std::vector<std::string> argv = POWERSHELL_SWITCHES;
  argv.push_back(script);
  return argv;
}

std::vector<std::string> args_after_program(const json& call) {
  const auto argv = call["argv"].get<std::vector<std::string>>();
  return std::vector<std::string>(argv.begin() + 1, argv.end());
}

TEST(PowerShellWindows, EachCommandRunsItsScriptAsOneArgumentWithoutAWindow) {
  struct Case {
    const char* command;
    std::string script;
  };
  const std::vector<Case> cases = {
      {"create_battery_report", BATTERY_SCRIPT},
      {"create_sleep_study_report", SLEEP_STUDY_SCRIPT},
      {"check_admin_privileges", ADMIN_SCRIPT},
      {"get_windows_version", VERSION_SCRIPT},
      {"get_current_dns", CURRENT_DNS_SCRIPT},
  };
  ToolStandIns tools;
  const auto powershell = tools.install_tool("powershell.exe");
  std::vector<std::pair<std::string, std::string>> commands;
  for (const auto& c : cases) commands.emplace_back(c.command, "{}");
  auto run = invoke(commands);
  ASSERT_EQ(run.answers.size(), cases.size()) << run.err;
  const auto calls = tools.tool_calls("powershell.exe");
  ASSERT_EQ(calls.size(), cases.size()) << run.out;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(args_after_program(calls[i]), script_argv(cases[i].script)) << cases[i].command;
    EXPECT_EQ(calls[i]["creation_flags"], "0x08000000") << cases[i].command;
    EXPECT_EQ(calls[i]["stdin"], "") << cases[i].command;
    EXPECT_TRUE(same_file(calls[i], powershell)) << calls[i]["exe"];
  }
}

TEST(PowerShellWindows, ReportsAnswerWhatPowerShellWrote) {
  ToolStandIns tools;
  tools.install_tool("powershell.exe");
  tools.script_tool("powershell.exe", report_script());
  auto run = invoke({{"create_battery_report", "{}"}, {"create_sleep_study_report", "{}"}});
  ASSERT_EQ(run.answers.size(), 2u) << run.err;
  EXPECT_EQ(run.answers[0], REPORT_ANSWERS[0]);
  EXPECT_EQ(run.answers[1], REPORT_ANSWERS[1]);
}

TEST(PowerShellWindows, OutputsAndExitCodesBecomeAnswers) {
  struct Table {
    const char* command;
    const std::vector<AnswerCase>& cases;
  };
  for (const Table& table : {Table{"create_battery_report", REPORT_ANSWER_CASES},
                             Table{"check_admin_privileges", ADMIN_CASES}}) {
    ToolStandIns tools;
    tools.install_tool("powershell.exe");
    tools.script_tool("powershell.exe", sequence_script(table.cases));
    const std::vector<std::pair<std::string, std::string>> commands(table.cases.size(), {table.command, "{}"});
    auto run = invoke(commands);
    ASSERT_EQ(run.answers.size(), table.cases.size()) << table.command << run.err;
    for (std::size_t i = 0; i < table.cases.size(); ++i)
      EXPECT_EQ(run.answers[i], table.cases[i].expected) << table.command << ": " << table.cases[i].name;
    EXPECT_EQ(tools.tool_calls("powershell.exe").size(), table.cases.size()) << table.command;
    if (table.command == std::string("create_battery_report")) {
      EXPECT_TRUE(logged(run.err, REPORT_WARNING_LINE)) << run.err;
    }
  }
}

TEST(PowerShellWindows, TheVersionAndTheDnsServersAreItsTrimmedText) {
  ToolStandIns tools;
  tools.install_tool("powershell.exe");
  json answers = {{{"match", "OSVersion"}, {"stdout", "10.0.22631.0\r\n"}, {"stderr", "slow profile"}}};
  std::vector<std::pair<std::string, std::string>> commands = {{"get_windows_version", "{}"}};
  for (const auto& c : CURRENT_DNS_CASES) {
    answers.push_back({{"match", "Get-DnsClientServerAddress"}, {"stdout", c.stdout_text}, {"times", 1}});
    commands.emplace_back("get_current_dns", "{}");
  }
  tools.script_tool("powershell.exe", {{"answers", answers}});
  auto run = invoke(commands);
  ASSERT_EQ(run.answers.size(), commands.size()) << run.err;
  EXPECT_EQ(run.answers[0], ok("10.0.22631.0"));
  for (std::size_t i = 0; i < CURRENT_DNS_CASES.size(); ++i)
    EXPECT_EQ(run.answers[i + 1], ok(CURRENT_DNS_CASES[i].expected)) << CURRENT_DNS_CASES[i].name;
  EXPECT_TRUE(logged(run.err, "[mykestrix_lib::system::windows][WARN] PowerShell command stderr output: slow profile"))
      << run.err;
}

TEST(PowerShellWindows, NothingRunsFromTheApplicationsFolderOrPath) {
  ToolStandIns tools;
  const auto powershell = tools.install_tool("powershell.exe");
  tools.script_tool("powershell.exe", {{"answers", {{{"stdout", "True\r\n"}}}}});
  const Decoys decoys(tools, "powershell.exe");
  auto run = invoke({{"check_admin_privileges", "{}"}}, {decoys.path_variable()});
  ASSERT_EQ(run.answers.size(), 1u) << run.err;
  EXPECT_EQ(run.answers[0], ok(true));
  const auto calls = tools.tool_calls();
  ASSERT_EQ(calls.size(), 1u) << "only the stand-in where Windows keeps PowerShell runs";
  EXPECT_TRUE(same_file(calls[0], powershell)) << calls[0]["exe"];
}

}  // namespace
}  // namespace mykestrix::test
