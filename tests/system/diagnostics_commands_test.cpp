// The diagnostic reports, the Windows tool shortcuts and the two helper utilities, through
// mykestrix-invoke.
#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/test_machine.h"
#include "tests/support/invoke_run.h"
#include "tests/system/powershell_cases.h"

namespace mykestrix::test {
namespace {

using nlohmann::json;

using namespace powershell_cases;

TEST(Reports, RunTheirScriptAsOneArgumentAndAnswerTheTrimmedOutput) {
  TestMachine machine;
  machine.install_tool("powershell.exe", powershell_folder(machine));
  machine.script_tool("powershell.exe", report_script());
  auto run = invoke({{"create_battery_report", "{}"}, {"create_sleep_study_report", "{}"}});
  ASSERT_EQ(run.answers.size(), 2u);
  EXPECT_EQ(run.answers[0], REPORT_ANSWERS[0]);
  EXPECT_EQ(run.answers[1], REPORT_ANSWERS[1]);

  const auto calls = machine.tool_calls("powershell.exe");
  ASSERT_EQ(calls.size(), 2u);
  const std::vector<const char*> scripts = {BATTERY_SCRIPT, SLEEP_STUDY_SCRIPT};
  for (std::size_t i = 0; i < 2; ++i) {
    std::vector<std::string> expected = POWERSHELL_SWITCHES;
    expected.push_back(scripts[i]);
    const auto argv = calls[i]["argv"].get<std::vector<std::string>>();
    EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.end()), expected);
    EXPECT_EQ(calls[i]["creation_flags"], "0x08000000");
    EXPECT_EQ(calls[i]["stdin"], "");
  }
}

TEST(Reports, PowerShellAnswersBecomeTextsOrFailures) {
  const auto& cases = REPORT_ANSWER_CASES;
  TestMachine machine;
  machine.install_tool("powershell.exe", powershell_folder(machine));
  machine.script_tool("powershell.exe", sequence_script(cases));
  const std::vector<std::pair<std::string, std::string>> commands(cases.size(), {"create_battery_report", "{}"});
  auto run = invoke(commands);
  ASSERT_EQ(run.answers.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(run.answers[i], cases[i].expected) << cases[i].name;
  EXPECT_NE(read_file(backend_log(machine)).find(std::string(REPORT_WARNING_LINE) + "\n"), std::string::npos)
      << read_file(backend_log(machine));
}

TEST(Reports, BytesThatAreNotUtf8ComeBackReplaced) {
  TestMachine machine;
  install_raw_powershell(machine, "caf\\351 \\377\\376", "", 0);
  auto run = invoke({{"create_battery_report", "{}"}});
  ASSERT_EQ(run.answers.size(), 1u);
  EXPECT_EQ(run.answers[0], ok("caf\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD"));
}

TEST(Reports, WithoutPowerShellTheStartFailureIsAnswered) {
  TestMachine machine;
  auto run = invoke({{"create_sleep_study_report", "{}"}});
  ASSERT_EQ(run.answers.size(), 1u);
  const std::string text = run.answers[0].value("err", "");
  EXPECT_EQ(text.rfind("Failed to execute PowerShell: ", 0), 0u) << text;
  EXPECT_NE(text.find("(os error 2)"), std::string::npos) << text;
}

const std::vector<std::string> TOOL_IDS = {"control-panel",     "device-manager",    "remote-desktop",
                                           "restore-points",    "registry-editor",   "display-settings",
                                           "system-properties", "system-information"};

TEST(WindowsTools, OnlyTheEightIdentifiersAreKnown) {
  TestMachine machine;
  machine.install_tool("control.exe");
  auto run = invoke({{"open_windows_tool", R"({"toolId":"Control-panel"})"},
                     {"open_windows_tool", R"({"toolId":"control-panel "})"},
                     {"open_windows_tool", R"({"toolId":""})"},
                     {"open_windows_tool", R"({"toolId":7})"}});
  ASSERT_EQ(run.answers.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(run.answers[i], err("Invalid input for Windows tool: Unknown Windows tool")) << i;
  EXPECT_NE(run.answers[3].value("err", "").find("invalid args `toolId` for command `open_windows_tool`"),
            std::string::npos)
      << run.answers[3];
  EXPECT_TRUE(machine.tool_calls().empty());
  EXPECT_TRUE(machine.opened().empty());
}

TEST(WindowsTools, OpenThroughTheShellFromWhereWindowsKeepsThem) {
  TestMachine machine;
  // The Registry Editor lives in the Windows folder only: a System32 lookup would not find it.
  machine.install_tool("regedit.exe", machine.drive_c() / "Windows");
  machine.install_tool("mstsc.exe");
  machine.write_file("drives/c/Windows/System32/sysdm.cpl", "control panel item");
  auto run = invoke({{"open_windows_tool", R"({"toolId":"registry-editor"})"},
                     {"open_windows_tool", R"({"toolId":"remote-desktop"})"},
                     {"open_windows_tool", R"({"toolId":"system-properties"})"},
                     {"open_windows_tool", R"({"toolId":"device-manager"})"}});
  ASSERT_EQ(run.answers.size(), 4u);
  EXPECT_EQ(run.answers[0], ok("Tool launched"));
  EXPECT_EQ(run.answers[1], ok("Tool launched"));
  EXPECT_EQ(run.answers[2], ok("Tool launched"));
  EXPECT_EQ(
      run.answers[3],
      err(R"(Failed to launch Windows tool via shell: ShellExecuteW returned 2 for C:\Windows\System32\devmgmt.msc)"));
  ASSERT_TRUE(wait_until([&] { return machine.tool_calls().size() == 2; })) << machine.tool_calls().size();
  for (const auto& [tool, path] : {std::pair{"regedit.exe", R"(C:\Windows\regedit.exe)"},
                                   std::pair{"mstsc.exe", R"(C:\Windows\System32\mstsc.exe)"}}) {
    const auto calls = machine.tool_calls(tool);
    ASSERT_EQ(calls.size(), 1u) << tool;
    EXPECT_EQ(calls[0]["argv"], json::array({path})) << tool;
  }
  // A control panel item is a document: the shell opens it with its handler.
  const auto opened = machine.opened();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]["file"], R"(C:\Windows\System32\sysdm.cpl)");
}

TEST(WindowsTools, WithoutSystemRootNoToolOpens) {
  TestMachine machine;
  machine.set_setting("environment", {{"SystemRoot", nullptr}});
  machine.install_tool("control.exe");
  std::vector<std::pair<std::string, std::string>> commands;
  for (const auto& id : TOOL_IDS) commands.emplace_back("open_windows_tool", json{{"toolId", id}}.dump());
  commands.emplace_back("open_windows_tool", R"({"toolId":"task-manager"})");
  auto run = invoke(commands);
  ASSERT_EQ(run.answers.size(), commands.size());
  for (std::size_t i = 0; i < TOOL_IDS.size(); ++i)
    EXPECT_EQ(run.answers[i], err("SystemRoot environment variable is not set")) << TOOL_IDS[i];
  EXPECT_EQ(run.answers.back(), err("Invalid input for Windows tool: Unknown Windows tool"));
  EXPECT_TRUE(machine.tool_calls().empty());
}

TEST(HelperUtilities, WithoutAHelperBothAnswerNotRunning) {
  TestMachine machine;
  auto run = invoke({{"run_system_utility", R"({"commandId":"sfc"})"},
                     {"schedule_memory_diagnostic", "{}"},
                     {"run_system_utility", "{}"}});
  ASSERT_EQ(run.answers.size(), 3u);
  EXPECT_EQ(run.answers[0], err("PRIVILEGED_HELPER_NOT_RUNNING: MyKestrix service is not running"));
  EXPECT_EQ(run.answers[1], err("PRIVILEGED_HELPER_NOT_RUNNING: MyKestrix service is not running"));
  EXPECT_NE(run.answers[2].value("err", "").find("missing required key commandId"), std::string::npos)
      << run.answers[2];
}

TEST(HelperUtilities, TheRealHelperRunsThemAndDecidesWhichItKnows) {
  TestMachine machine;
  machine.install_tool("powershell.exe", powershell_folder(machine));
  machine.install_tool("MdSched.exe");
  machine.script_tool("powershell.exe",
                      {{"answers",
                        {{{"match", "powercfg /getactivescheme"},
                          {"stdout", "Power Scheme GUID: 381b4222-f694-41f0-9685-ff5bb260df2e  (Balanced)\r\n"}}}}});
  auto run = invoke({{"start_privileged_helper", R"({"reason":"utilities"})"},
                     {"run_system_utility", R"({"commandId":"SFC"})"},
                     {"run_system_utility", R"({"commandId":"powerplan"})"},
                     {"schedule_memory_diagnostic", "{}"}});
  ASSERT_EQ(run.answers.size(), 4u) << run.err;
  EXPECT_EQ(run.answers[1],
            err("PRIVILEGED_OPERATION_FAILED: Invalid input for system utility: Unknown system utility"));
  EXPECT_EQ(run.answers[2], ok("Power Scheme GUID: 381b4222-f694-41f0-9685-ff5bb260df2e  (Balanced)\r\n"));
  EXPECT_EQ(run.answers[3], ok("Windows Memory Diagnostic has been scheduled to run on next restart."));
  // "SFC" never reached PowerShell: only the known identifier ran.
  EXPECT_EQ(machine.tool_calls("powershell.exe").size(), 1u);
  EXPECT_TRUE(wait_until([&] { return machine.tool_calls("MdSched.exe").size() == 1; }));
}

}  // namespace
}  // namespace mykestrix::test
