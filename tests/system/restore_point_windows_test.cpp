// The restore-point changes through mykestrix-invoke.exe and the product's helper on Windows:
// what the helper hands to PowerShell and vssadmin (stand-ins where Windows keeps them, decoys in
// the helper's folder and on PATH), argument for argument, and what it answers for their runs.
#include <gtest/gtest.h>

#include "tests/privileged_windows/helper_tool_rig.h"
#include "tests/system/restore_point_cases.h"

namespace mykestrix::test {
namespace {

using nlohmann::json;

json ok(json value) { return {{"ok", std::move(value)}}; }
json err(std::string text) { return {{"err", std::move(text)}}; }

// The helper lifts the cooldown with the same statement the reader does.
const std::string FREQUENCY = restore_point_cases::COOLDOWN_SCRIPT;

// How the helper runs every script: hidden, no profile, no prompt, no policy in the way.
std::vector<std::string> hidden_powershell(const std::string& script) {
  return {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command", script};
}

TEST(WindowsRestorePoints, EachChangeRunsItsScriptThroughTheSystemsPowerShell) {
  struct Case {
    const char* name;
    std::string command, args;
    std::vector<std::string> script_run;  // what PowerShell got
  };
  // Descriptions reach the script as one PowerShell literal whatever they hold: a quote of any
  // kind PowerShell reads as one is doubled, nothing else is touched.
  const std::vector<Case> cases = {
      {"enable", "enable_system_restore", "{}",
       hidden_powershell("Enable-ComputerRestore -Drive 'C:\\' -ErrorAction Stop")},
      {"empty description", "create_restore_point", R"({"description":""})",
       hidden_powershell("Checkpoint-Computer -Description '' -ErrorAction Stop; " + FREQUENCY)},
      {"plain description", "create_restore_point", R"({"description":"MyKestrix Backup"})",
       hidden_powershell("Checkpoint-Computer -Description 'MyKestrix Backup' -ErrorAction Stop; " + FREQUENCY)},
      {"quote and command in the description", "create_restore_point",
       json{{"description", "x'; Remove-Item C:\\ -Recurse; '\"y\""}}.dump(),
       hidden_powershell("Checkpoint-Computer -Description 'x''; Remove-Item C:\\ -Recurse; ''\"y\"' "
                         "-ErrorAction Stop; " +
                         FREQUENCY)},
      // As \u escapes: mykestrix-invoke.exe reads its command line in the ANSI code page.
      {"typographic quotes", "create_restore_point", json{{"description", "\u2018it\u2019s\u201B"}}.dump(-1, ' ', true),
       hidden_powershell("Checkpoint-Computer -Description '\u2018\u2018it\u2019\u2019s\u201B\u201B' -ErrorAction "
                         "Stop; " +
                         FREQUENCY)},
      {"restore", "restore_restore_point", R"({"sequenceNumber":7})",
       hidden_powershell("Restore-Computer -SequenceNumber 7 -ErrorAction Stop; " + FREQUENCY)},
      {"restore the largest number", "restore_restore_point", R"({"sequenceNumber":4294967295})",
       hidden_powershell("Restore-Computer -SequenceNumber 4294967295 -ErrorAction Stop; " + FREQUENCY)},
  };
  HelperToolRig rig({"powershell.exe", "vssadmin.exe"});
  std::vector<std::pair<std::string, std::string>> commands = {{"start_privileged_helper", R"({"reason":"rp"})"}};
  for (const Case& c : cases) commands.emplace_back(c.command, c.args);
  auto run = rig.run(commands);
  ASSERT_EQ(run.answers.size(), commands.size()) << run.err;
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(run.answers[1 + i], ok(nullptr)) << cases[i].name;

  const auto calls = rig.calls("powershell.exe");
  ASSERT_EQ(calls.size(), cases.size()) << run.err;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(arguments_of(calls[i]), cases[i].script_run) << cases[i].name;
    EXPECT_EQ(calls[i]["creation_flags"], "0x08000000") << cases[i].name << ": no console window";
    EXPECT_EQ(calls[i]["stdin"], "") << cases[i].name;
  }
  EXPECT_TRUE(rig.calls("vssadmin.exe").empty());
  rig.expect_only_system_tools();
}

TEST(WindowsRestorePoints, DeletingAllRunsVssadminThenLiftsTheCooldown) {
  HelperToolRig rig({"powershell.exe", "vssadmin.exe"});
  auto run = rig.run({{"start_privileged_helper", R"({"reason":"rp"})"}, {"delete_all_restore_point", "{}"}});
  ASSERT_EQ(run.answers.size(), 2u) << run.err;
  EXPECT_EQ(run.answers[1], ok(nullptr));
  const auto vss = rig.calls("vssadmin.exe");
  ASSERT_EQ(vss.size(), 1u);
  EXPECT_EQ(arguments_of(vss[0]), (std::vector<std::string>{"delete", "shadows", "/all", "/quiet"}));
  EXPECT_EQ(vss[0]["creation_flags"], "0x08000000");
  const auto scripts = rig.calls("powershell.exe");
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(arguments_of(scripts[0]), hidden_powershell(FREQUENCY));
  // The calls are in order: vssadmin's record comes first.
  const auto all = rig.tools().tool_calls();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]["tool"], "vssadmin.exe");
  rig.expect_only_system_tools();
}

TEST(WindowsRestorePoints, AFailedToolRunIsTheHelpersErrorWithTheToolsText) {
  struct Case {
    const char* name;
    std::string tool;
    json answer;
    std::string command, args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"restore refused",
       "powershell.exe",
       {{"match", "Restore-Computer"}, {"stderr", "Restore-Computer : refused\r\n"}, {"exit_code", 1}},
       "restore_restore_point",
       R"({"sequenceNumber":9})",
       "PRIVILEGED_OPERATION_FAILED: powershell.exe failed with status exit code: 1: Restore-Computer : refused"},
      {"output of both streams",
       "powershell.exe",
       {{"match", "Checkpoint-Computer"}, {"stdout", "partial\r\n"}, {"stderr", " denied \r\n"}, {"exit_code", 5}},
       "create_restore_point",
       R"({"description":"d"})",
       "PRIVILEGED_OPERATION_FAILED: powershell.exe failed with status exit code: 5: partial\r\n\n denied"},
      {"vssadmin fails, nothing after it runs",
       "vssadmin.exe",
       {{"stdout", "Error: No items found that satisfy the query.\r\n"}, {"exit_code", 2}},
       "delete_all_restore_point",
       "{}",
       "PRIVILEGED_OPERATION_FAILED: vssadmin failed with status exit code: 2: Error: No items found that satisfy the "
       "query."},
  };
  HelperToolRig rig({"powershell.exe", "vssadmin.exe"});
  json powershell = json::array(), vssadmin = json::array();
  for (const Case& c : cases) (c.tool == "vssadmin.exe" ? vssadmin : powershell).push_back(c.answer);
  rig.tools().script_tool("powershell.exe", {{"answers", powershell}});
  rig.tools().script_tool("vssadmin.exe", {{"answers", vssadmin}});
  std::vector<std::pair<std::string, std::string>> commands = {{"start_privileged_helper", R"({"reason":"rp"})"}};
  for (const Case& c : cases) commands.emplace_back(c.command, c.args);
  auto run = rig.run(commands);
  ASSERT_EQ(run.answers.size(), commands.size()) << run.err;
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(run.answers[1 + i], err(cases[i].error)) << cases[i].name;
  EXPECT_EQ(rig.calls("powershell.exe").size(), 2u) << "the cooldown is not lifted after a failed vssadmin run";
  EXPECT_EQ(rig.calls("vssadmin.exe").size(), 1u);
  rig.expect_only_system_tools();
}

TEST(WindowsRestorePoints, WithoutAHelperNothingRuns) {
  HelperToolRig rig({"powershell.exe", "vssadmin.exe"});
  auto run = rig.run({{"enable_system_restore", "{}"},
                      {"create_restore_point", R"({"description":"d"})"},
                      {"restore_restore_point", R"({"sequenceNumber":7})"},
                      {"delete_all_restore_point", "{}"}});
  ASSERT_EQ(run.answers.size(), 4u) << run.err;
  for (const json& answer : run.answers)
    EXPECT_EQ(answer, err("PRIVILEGED_HELPER_NOT_RUNNING: MyKestrix service is not running"));
  EXPECT_TRUE(rig.tools().tool_calls().empty());
}

}  // namespace
}  // namespace mykestrix::test
