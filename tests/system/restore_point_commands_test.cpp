// The restore-point commands through mykestrix-invoke: the two readers against the PowerShell
// fake, the four changes through the real helper.
#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/test_machine.h"
#include "tests/support/invoke_run.h"

namespace mykestrix::test {
namespace {

using nlohmann::json;

json ok(json value) { return {{"ok", std::move(value)}}; }
json err(json value) { return {{"err", std::move(value)}}; }
// A failure whose text begins so (the JSON reader adds where it stopped).
json err_starting(std::string text) { return {{"prefix", std::move(text)}}; }

constexpr const char* LIST_SCRIPT =
    "Get-ComputerRestorePoint | Select-Object SequenceNumber, Description, CreationTime, EventType, RestorePointType "
    "| ConvertTo-Json -Compress";
constexpr const char* COOLDOWN_SCRIPT =
    "New-ItemProperty -Path 'HKLM:\\Software\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore' -Name "
    "'SystemRestorePointCreationFrequency' -Value 0 -PropertyType DWord -Force";

const std::string POINT_A =
    R"({"SequenceNumber":7,"Description":"MyKestrix Backup","CreationTime":"20250305093000.000000-000","EventType":100,"RestorePointType":12})";
const std::string POINT_B =
    R"({"SequenceNumber":8,"Description":"Driver","CreationTime":"20250306101500.000000+060","EventType":101,"RestorePointType":10,"Extra":1})";

json point_a() { return json::parse(POINT_A); }
json point_b() {
  auto p = json::parse(POINT_B);
  p.erase("Extra");
  return p;
}

TEST(RestorePoints, TheListingIsParsedWhateverTheCooldownAnswers) {
  struct Case {
    const char* name;
    json listing;
    json cooldown;
    json expected;  // the answer, or for a failure the start of its text
  };
  const json cooldown_ok = json::object();
  const json cooldown_denied = {{"stderr", "Requested registry access is not allowed.\r\n"}, {"exit_code", 1}};
  const std::vector<Case> cases = {
      {"no restore points", {{"stdout", "\r\n"}}, cooldown_ok, ok({{"restore_points", json::array()}})},
      {"one point without brackets",
       {{"stdout", POINT_A + "\r\n"}},
       cooldown_ok,
       ok({{"restore_points", {point_a()}}})},
      {"several points in order",
       {{"stdout", "[" + POINT_B + "," + POINT_A + "]"}},
       cooldown_ok,
       ok({{"restore_points", {point_b(), point_a()}}})},
      {"the cooldown refused without elevation",
       {{"stdout", POINT_A}},
       cooldown_denied,
       ok({{"restore_points", {point_a()}}})},
      {"a null description",
       {{"stdout",
         R"({"SequenceNumber":7,"Description":null,"CreationTime":"x","EventType":100,"RestorePointType":0})"}},
       cooldown_ok,
       err_starting("Failed to parse JSON output: invalid type: null, expected a string")},
      {"a negative number",
       {{"stdout",
         R"({"SequenceNumber":-1,"Description":"x","CreationTime":"x","EventType":100,"RestorePointType":0})"}},
       cooldown_ok,
       err_starting("Failed to parse JSON output: invalid value: integer `-1`, expected u32")},
      {"text after the value",
       {{"stdout", "[" + POINT_A + "] x"}},
       cooldown_ok,
       err_starting("Failed to parse JSON output: trailing characters")},
      {"the listing fails, its standard error untrimmed",
       {{"stderr", "Get-ComputerRestorePoint : denied\r\n"}, {"exit_code", 1}},
       cooldown_denied,
       err("Failed to get restore points: Get-ComputerRestorePoint : denied\r\n")},
  };
  TestMachine machine;
  machine.install_tool("powershell.exe", powershell_folder(machine));
  json answers = json::array();
  for (const auto& c : cases) {
    json listing = c.listing;
    listing["match"] = "ConvertTo-Json";
    listing["times"] = 1;
    json cooldown = c.cooldown;
    cooldown["match"] = "SystemRestorePointCreationFrequency";
    cooldown["times"] = 1;
    answers.push_back(listing);
    answers.push_back(cooldown);
  }
  machine.script_tool("powershell.exe", {{"answers", answers}});
  std::vector<std::pair<std::string, std::string>> commands(cases.size(), {"get_restore_points", "{}"});
  auto run = invoke(commands);
  ASSERT_EQ(run.answers.size(), cases.size()) << run.err;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& expected = cases[i].expected;
    if (expected.contains("prefix")) {
      const std::string text = run.answers[i].value("err", "");
      EXPECT_EQ(text.rfind(expected["prefix"].get<std::string>(), 0), 0u) << cases[i].name << ": " << run.answers[i];
    } else {
      EXPECT_EQ(run.answers[i], expected) << cases[i].name;
    }
  }
  // Every call lists first and then lifts the cooldown, each script as the only argument.
  const auto calls = machine.tool_calls("powershell.exe");
  ASSERT_EQ(calls.size(), 2 * cases.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i]["argv"].size(), 2u) << i;
    EXPECT_EQ(calls[i]["argv"][1], i % 2 == 0 ? LIST_SCRIPT : COOLDOWN_SCRIPT) << i;
    EXPECT_EQ(calls[i]["creation_flags"], "0x08000000") << i;
  }
  EXPECT_NE(read_file(backend_log(machine))
                .find("[mykestrix_lib::system::restore_point][WARN] Failed to change restore point cooldown: "
                      "Requested registry access is not allowed.\r\n"),
            std::string::npos)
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
  struct Case {
    const char* name;
    json answer;
    bool enabled;
  };
  const std::vector<Case> cases = {
      {"enabled", {{"stdout", "enabled\r\n"}}, true},
      {"disabled", {{"stdout", "disabled\r\n"}}, false},
      {"empty output", json::object(), false},
      {"enabled inside a line, failing exit", {{"stdout", "state: enabled (C:)"}, {"exit_code", 1}}, true},
  };
  TestMachine machine;
  machine.install_tool("powershell.exe", powershell_folder(machine));
  json answers = json::array();
  for (const auto& c : cases) {
    json answer = c.answer;
    answer["times"] = 1;
    answers.push_back(answer);
  }
  machine.script_tool("powershell.exe", {{"answers", answers}});
  std::vector<std::pair<std::string, std::string>> commands(cases.size(), {"is_system_restore_enabled", "{}"});
  auto run = invoke(commands);
  ASSERT_EQ(run.answers.size(), cases.size()) << run.err;
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(run.answers[i], ok(cases[i].enabled)) << cases[i].name;
  const auto calls = machine.tool_calls("powershell.exe");
  ASSERT_FALSE(calls.empty());
  ASSERT_EQ(calls[0]["argv"].size(), 3u);
  EXPECT_EQ(calls[0]["argv"][1], "-Command");
  const std::string script = calls[0]["argv"][2];
  EXPECT_NE(script.find("$status = Get-ComputerRestorePoint -ErrorAction Stop | Out-Null"), std::string::npos);
  EXPECT_NE(script.find("HKLM:\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore"), std::string::npos);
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
