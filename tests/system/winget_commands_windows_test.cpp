// The package-manager commands through mykestrix-invoke.exe on Windows, winget being the
// recording tool fake in the system folder, where the product looks for it first.
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/invoke_run.h"
#include "tests/support/tool_stand_ins.h"
#include "tests/system/tool_places_windows.h"
#include "tests/system/winget_cases.h"

namespace mykestrix::test {
namespace {

using nlohmann::json;
using namespace winget_cases;

TEST(WingetWindows, OnlyLettersDigitsAndSeparatorsReachWinget) {
  ToolStandIns tools;
  tools.install_tool("winget.exe");
  std::vector<std::pair<std::string, std::string>> commands;
  for (const auto& c : ID_CASES) commands.emplace_back("winget_uninstall", std::string(R"({"appId":)") + c.id + "}");
  auto run = invoke(commands);
  ASSERT_EQ(run.answers.size(), ID_CASES.size()) << run.err;
  std::vector<std::string> started;
  for (std::size_t i = 0; i < ID_CASES.size(); ++i) {
    if (ID_CASES[i].valid) {
      EXPECT_EQ(run.answers[i], ok("")) << ID_CASES[i].name;
      started.push_back(json::parse(ID_CASES[i].id).get<std::string>());
    } else {
      EXPECT_EQ(run.answers[i], INVALID_ID) << ID_CASES[i].name;
    }
  }
  std::vector<std::string> reached;
  for (const auto& call : tools.tool_calls("winget.exe")) reached.push_back(call["argv"][2].get<std::string>());
  EXPECT_EQ(reached, started);
}

TEST(WingetWindows, EachCommandPassesItsOwnArgumentsWithoutAWindow) {
  ToolStandIns tools;
  const auto winget = tools.install_tool("winget.exe");
  tools.script_tool("winget.exe", command_script());
  std::vector<std::pair<std::string, std::string>> commands;
  for (const auto& c : COMMAND_CASES) commands.emplace_back(c.command, c.args);
  auto run = invoke(commands);
  ASSERT_EQ(run.answers.size(), COMMAND_CASES.size()) << run.err;
  for (std::size_t i = 0; i < COMMAND_CASES.size(); ++i)
    EXPECT_EQ(run.answers[i], COMMAND_ANSWERS[i]) << COMMAND_CASES[i].command;
  const auto calls = tools.tool_calls("winget.exe");
  ASSERT_EQ(calls.size(), COMMAND_CASES.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const auto argv = calls[i]["argv"].get<std::vector<std::string>>();
    EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.end()), COMMAND_CASES[i].argv) << i;
    EXPECT_EQ(calls[i]["creation_flags"], "0x08000000") << i;
    EXPECT_EQ(calls[i]["stdin"], "") << i;
    EXPECT_TRUE(same_file(calls[i], winget)) << calls[i]["exe"];
  }
}

TEST(WingetWindows, FailuresAnswerStandardErrorOrTheStatusCode) {
  ToolStandIns tools;
  tools.install_tool("winget.exe");
  tools.script_tool("winget.exe", failure_script());
  const auto commands = failure_commands();
  auto run = invoke(commands);
  ASSERT_EQ(run.answers.size(), commands.size()) << run.err;
  for (std::size_t i = 0; i < FAILURE_CASES.size(); ++i) {
    EXPECT_EQ(run.answers[2 * i], FAILURE_CASES[i].expected) << FAILURE_CASES[i].name;
    EXPECT_EQ(run.answers[2 * i + 1], FAILURE_CASES[i].available) << FAILURE_CASES[i].name;
  }
  EXPECT_TRUE(logged(run.err, WARNING_LINE)) << run.err;
}

TEST(WingetWindows, NothingRunsFromTheApplicationsFolderOrPath) {
  ToolStandIns tools;
  const auto winget = tools.install_tool("winget.exe");
  const Decoys decoys(tools, "winget.exe");
  auto run = invoke({{"check_winget_available", "{}"}}, {decoys.path_variable()});
  ASSERT_EQ(run.answers.size(), 1u) << run.err;
  EXPECT_EQ(run.answers[0], ok(true));
  const auto calls = tools.tool_calls();
  ASSERT_EQ(calls.size(), 1u) << "only the stand-in in the system folder runs";
  EXPECT_TRUE(same_file(calls[0], winget)) << calls[0]["exe"];
}

}  // namespace
}  // namespace mykestrix::test
