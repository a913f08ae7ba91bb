// The restore-point commands through mykestrix-invoke: the two readers against the PowerShell
// fake, the four changes through the real helper.
#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/test_machine.h"
#include "tests/support/invoke_run.h"
#include "tests/system/restore_point_cases.h"

namespace mykestrix::test {
namespace {

using nlohmann::json;

using namespace restore_point_cases;

TEST(RestorePoints, TheListingIsParsedWhateverTheCooldownAnswers) {
  const auto& cases = LISTING_CASES;
  TestMachine machine;
  machine.install_tool("powershell.exe", powershell_folder(machine));
  machine.script_tool("powershell.exe", listing_script());
  std::vector<std::pair<std::string, std::string>> commands(cases.size(), {"get_restore_points", "{}"});
  auto run = invoke(commands);
  ASSERT_EQ(run.answers.size(), cases.size()) << run.err;
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_TRUE(listing_answer_matches(cases[i], run.answers[i])) << cases[i].name << ": " << run.answers[i];
  // Every call lists first and then lifts the cooldown, each script as the only argument.
  const auto calls = machine.tool_calls("powershell.exe");
  ASSERT_EQ(calls.size(), 2 * cases.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i]["argv"].size(), 2u) << i;
    EXPECT_EQ(calls[i]["argv"][1], i % 2 == 0 ? LIST_SCRIPT : COOLDOWN_SCRIPT) << i;
    EXPECT_EQ(calls[i]["creation_flags"], "0x08000000") << i;
  }
  EXPECT_NE(read_file(backend_log(machine)).find(std::string(COOLDOWN_WARNING_LINE) + "\n"), std::string::npos)
      << read_file(backend_log(machine));
}

TEST(RestorePoints, WithoutPowerShellNeitherReaderRunsAndBothSayWhy) {
  TestMachine machine;
  auto run = invoke({{"get_restore_points", "{}"}, {"is_system_restore_enabled", "{}"}});
  ASSERT_EQ(run.answers.size(), 2u) << run.err;
  EXPECT_EQ(run.answers[0].value("err", "").rfind("Failed to execute PowerShell command: ", 0), 0u) << run.answers[0];
  EXPECT_EQ(run.answers[1].value("err", "").rfind("Failed to check System Restore status: ", 0), 0u) << run.answers[1];
}

TEST(RestorePoints, EnabledMeansTheWordEnabledAnywhere) {
  const auto& cases = ENABLED_CASES;
  TestMachine machine;
  machine.install_tool("powershell.exe", powershell_folder(machine));
  machine.script_tool("powershell.exe", enabled_script());
  std::vector<std::pair<std::string, std::string>> commands(cases.size(), {"is_system_restore_enabled", "{}"});
  auto run = invoke(commands);
  ASSERT_EQ(run.answers.size(), cases.size()) << run.err;
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(run.answers[i], ok(cases[i].enabled)) << cases[i].name;
  const auto calls = machine.tool_calls("powershell.exe");
  ASSERT_FALSE(calls.empty());
  ASSERT_EQ(calls[0]["argv"].size(), 3u);
  EXPECT_EQ(calls[0]["argv"][1], "-Command");
  const std::string script = calls[0]["argv"][2];
  for (const auto& part : STATUS_SCRIPT_PARTS) EXPECT_NE(script.find(part), std::string::npos) << part;
}

TEST(RestorePoints, ChangesGoToTheHelper) {
  TestMachine machine;
  machine.install_tool("powershell.exe", powershell_folder(machine));
  machine.install_tool("vssadmin.exe");
  machine.script_tool(
      "powershell.exe",
      {{"answers", {{{"match", "Restore-Computer"}, {"stderr", "restore refused"}, {"exit_code", 1}}}}});
  auto run = invoke({{"create_restore_point", R"({"description":""})"},
                     {"start_privileged_helper", R"({"reason":"restore points"})"},
                     {"enable_system_restore", "{}"},
                     {"create_restore_point", R"({"description":""})"},
                     {"restore_restore_point", R"({"sequence_number":7})"},
                     {"restore_restore_point", R"({"sequenceNumber":7})"},
                     {"delete_all_restore_point", "{}"}});
  ASSERT_EQ(run.answers.size(), 7u) << run.err;
  EXPECT_EQ(run.answers[0], err("PRIVILEGED_HELPER_NOT_RUNNING: MyKestrix service is not running"));
  EXPECT_EQ(run.answers[2], ok(nullptr));
  EXPECT_EQ(run.answers[3], ok(nullptr));
  EXPECT_NE(run.answers[4].value("err", "").find("missing required key sequenceNumber"), std::string::npos)
      << run.answers[4];
  EXPECT_EQ(run.answers[5].value("err", "").rfind("PRIVILEGED_OPERATION_FAILED: ", 0), 0u) << run.answers[5];
  EXPECT_NE(run.answers[5].value("err", "").find("restore refused"), std::string::npos) << run.answers[5];
  EXPECT_EQ(run.answers[6], ok(nullptr));

  std::vector<std::string> scripts;
  for (const auto& call : machine.tool_calls("powershell.exe")) scripts.push_back(call["argv"].back());
  ASSERT_EQ(scripts.size(), 4u);
  EXPECT_NE(scripts[0].find("Enable-ComputerRestore -Drive 'C:\\'"), std::string::npos) << scripts[0];
  // The empty description is sent as it stands.
  EXPECT_NE(scripts[1].find("Checkpoint-Computer -Description ''"), std::string::npos) << scripts[1];
  EXPECT_NE(scripts[2].find("Restore-Computer -SequenceNumber 7 "), std::string::npos) << scripts[2];
  EXPECT_NE(scripts[3].find("SystemRestorePointCreationFrequency"), std::string::npos) << scripts[3];
  const auto vss = machine.tool_calls("vssadmin.exe");
  ASSERT_EQ(vss.size(), 1u);
  EXPECT_EQ(vss[0]["argv"], json::array({vss[0]["argv"][0], "delete", "shadows", "/all", "/quiet"}));
}

}  // namespace
}  // namespace mykestrix::test
