// The package-manager commands through mykestrix-invoke, winget being the recording fake.
#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/test_machine.h"
#include "tests/support/invoke_run.h"

namespace mykestrix::test {
namespace {

using nlohmann::json;

json ok(json value) { return {{"ok", std::move(value)}}; }
json err(json value) { return {{"err", std::move(value)}}; }

const json INVALID_ID = err("Invalid input for winget app id: Invalid winget app id");

TEST(WingetIds, OnlyLettersDigitsAndSeparatorsReachWinget) {
  struct Case {
    const char* name;
    const char* id;  // JSON text of the identifier
    bool valid;
  };
  const std::vector<Case> cases = {
      {"two pieces with hyphen and underscore", R"("Vendor-One.App_Two")", true},
      {"one piece", R"("Firefox")", true},
      {"digits only", R"("7")", true},
      {"empty", R"("")", false},
      {"leading dot", R"(".App")", false},
      {"trailing dot", R"("App.")", false},
      {"two dots in a row", R"("Vendor..App")", false},
      {"a blank", R"("Vendor App")", false},
      {"a double quote", R"("Vendor\"App")", false},
      {"a semicolon", R"("Vendor;calc")", false},
      {"an ampersand", R"("Vendor&calc")", false},
      {"a plus sign", R"("Notepad++")", false},
      {"a hyphen inside a piece", R"("Zen-Team.Zen-Browser")", true},
      {"a leading hyphen, read as a switch", R"("--override")", false},
      {"a letter outside ASCII", R"("Caf\u00e9.App")", false},
  };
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
  const std::string table =
      "Name              Id                          Version\r\n"
      "------------------------------------------------------\r\n"
      "Firefox Nightly   Mozilla.Firefox.MSIX.Nightly 134.0a1\r\n";
  machine.script_tool("winget.exe", {{"answers",
                                      {{{"match", "list"}, {"stdout", "\r\n" + table + "\r\n"}},
                                       {{"match", "install"}, {"stdout", "Successfully installed\r\n"}},
                                       {{"match", "--version"}, {"stdout", "v1.9.25200\r\n"}}}}});
  auto run = invoke({{"winget_install", R"({"appId":"Mozilla.Firefox"})"},
                     {"winget_uninstall", R"({"appId":"Mozilla.Firefox"})"},
                     {"winget_list", "{}"},
                     {"check_winget_available", "{}"}});
  ASSERT_EQ(run.answers.size(), 4u) << run.err;
  EXPECT_EQ(run.answers[0], ok("Successfully installed"));
  EXPECT_EQ(run.answers[1], ok("Successfully installed"));  // "uninstall" holds "install"
  EXPECT_EQ(run.answers[2], ok(table.substr(0, table.size() - 2)));
  EXPECT_EQ(run.answers[3], ok(true));
  const auto calls = machine.tool_calls("winget.exe");
  ASSERT_EQ(calls.size(), 4u);
  const std::vector<std::vector<std::string>> expected = {
      {"install", "Mozilla.Firefox", "--silent", "--accept-package-agreements", "--accept-source-agreements"},
      {"uninstall", "Mozilla.Firefox", "--silent"},
      {"list", "--disable-interactivity", "--accept-source-agreements"},
      {"--version"}};
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const auto argv = calls[i]["argv"].get<std::vector<std::string>>();
    EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.end()), expected[i]) << i;
    EXPECT_EQ(calls[i]["creation_flags"], "0x08000000") << i;
    EXPECT_EQ(calls[i]["stdin"], "") << i;
  }
}

TEST(Winget, FailuresAnswerStandardErrorOrTheStatusCode) {
  struct Case {
    const char* name;
    json answer;
    json expected;
    json available;
  };
  const std::vector<Case> cases = {
      {"no package found, nothing on standard error",
       {{"stdout", "No package found matching input criteria.\r\n"}, {"exit_code", 0x8A150014u}},
       err("winget failed with status exit code: 0x8a150014"),
       ok(false)},
      {"a message on standard error",
       {{"stderr", "\r\n  source unavailable \r\n"}, {"exit_code", 1}},
       err("source unavailable"),
       ok(false)},
      {"success with a warning", {{"stdout", "done"}, {"stderr", "careful"}}, ok("done"), ok(true)},
  };
  TestMachine machine;
  machine.install_tool("winget.exe");
  json answers = json::array();
  std::vector<std::pair<std::string, std::string>> commands;
  for (const auto& c : cases) {
    for (int i = 0; i < 2; ++i) {
      json answer = c.answer;
      answer["times"] = 1;
      answers.push_back(answer);
    }
    commands.emplace_back("winget_install", R"({"appId":"No.Such.App"})");
    commands.emplace_back("check_winget_available", "{}");
  }
  machine.script_tool("winget.exe", {{"answers", answers}});
  auto run = invoke(commands);
  ASSERT_EQ(run.answers.size(), commands.size()) << run.err;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(run.answers[2 * i], cases[i].expected) << cases[i].name;
    EXPECT_EQ(run.answers[2 * i + 1], cases[i].available) << cases[i].name;
  }
  EXPECT_NE(read_file(backend_log(machine)).find("[mykestrix_lib::system::winget][WARN] winget stderr output: careful"),
            std::string::npos);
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
