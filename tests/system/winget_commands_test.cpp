// The package-manager commands through mykestrix-invoke, winget being the recording fake.
#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/test_machine.h"
#include "tests/support/invoke_run.h"
#include "tests/system/winget_cases.h"

namespace mykestrix::test {
namespace {

using nlohmann::json;
using namespace winget_cases;

TEST(WingetIds, OnlyLettersDigitsAndSeparatorsReachWinget) {
  const auto& cases = ID_CASES;
  TestMachine machine;
  machine.install_tool("winget.exe");
  std::vector<std::pair<std::string, std::string>> commands;
  for (const auto& c : cases) commands.emplace_back("winget_uninstall", std::string(R"({"appId":)") + c.id + "}");
  auto run = invoke(commands);
  ASSERT_EQ(run.answers.size(), cases.size()) << run.err;
  std::size_t started = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (cases[i].valid) {
      EXPECT_EQ(run.answers[i], ok("")) << cases[i].name;
      ++started;
    } else {
      EXPECT_EQ(run.answers[i], INVALID_ID) << cases[i].name;
    }
  }
  EXPECT_EQ(machine.tool_calls("winget.exe").size(), started);
}

TEST(Winget, EachCommandPassesItsOwnArgumentsWithoutAWindow) {
  TestMachine machine;
  machine.install_tool("winget.exe");
  machine.script_tool("winget.exe", command_script());
  std::vector<std::pair<std::string, std::string>> commands;
  for (const auto& c : COMMAND_CASES) commands.emplace_back(c.command, c.args);
  auto run = invoke(commands);
  ASSERT_EQ(run.answers.size(), COMMAND_CASES.size()) << run.err;
  for (std::size_t i = 0; i < COMMAND_CASES.size(); ++i)
    EXPECT_EQ(run.answers[i], COMMAND_ANSWERS[i]) << COMMAND_CASES[i].command;
  const auto calls = machine.tool_calls("winget.exe");
  ASSERT_EQ(calls.size(), COMMAND_CASES.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const auto argv = calls[i]["argv"].get<std::vector<std::string>>();
    EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.end()), COMMAND_CASES[i].argv) << i;
    EXPECT_EQ(calls[i]["creation_flags"], "0x08000000") << i;
    EXPECT_EQ(calls[i]["stdin"], "") << i;
  }
}

TEST(Winget, FailuresAnswerStandardErrorOrTheStatusCode) {
  const auto& cases = FAILURE_CASES;
  TestMachine machine;
  machine.install_tool("winget.exe");
  machine.script_tool("winget.exe", failure_script());
  const auto commands = failure_commands();
  auto run = invoke(commands);
  ASSERT_EQ(run.answers.size(), commands.size()) << run.err;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(run.answers[2 * i], cases[i].expected) << cases[i].name;
    EXPECT_EQ(run.answers[2 * i + 1], cases[i].available) << cases[i].name;
  }
  EXPECT_NE(read_file(backend_log(machine)).find(WARNING_LINE), std::string::npos);
}

TEST(Winget, WithoutWingetTheStartFailuresAreAnswered) {
  TestMachine machine;
  auto run = invoke({{"check_winget_available", "{}"}, {"winget_list", "{}"}});
  ASSERT_EQ(run.answers.size(), 2u) << run.err;
  const std::string check = run.answers[0].value("err", "");
  EXPECT_EQ(check.rfind("Failed to check winget availability: ", 0), 0u) << run.answers[0];
  EXPECT_NE(check.find("(os error 2)"), std::string::npos) << check;
  const std::string list = run.answers[1].value("err", "");
  EXPECT_EQ(list.rfind("Failed to execute winget: ", 0), 0u) << run.answers[1];
}

}  // namespace
}  // namespace mykestrix::test
