// The Windows information commands and open_path, through mykestrix-invoke.
#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/test_machine.h"
#include "tests/support/invoke_run.h"
#include "tests/system/powershell_cases.h"

namespace mykestrix::test {
namespace {

using nlohmann::json;

using powershell_cases::err;
using powershell_cases::ok;

TEST(ComputerName, IsTheVariableUnchangedOrSaysWhyNot) {
  struct Case {
    const char* name;
    json environment;                                      // the profile's "environment"
    std::vector<std::pair<std::string, std::string>> env;  // the process's own
    json expected;
  };
  const std::vector<Case> cases = {
      {"from the machine", json::object(), {}, ok("KESTRIX-LAB")},
      {"kept as written", json::object(), {{"COMPUTERNAME", " lab-Box "}}, ok(" lab-Box ")},
      {"absent",
       {{"COMPUTERNAME", nullptr}},
       {},
       err("Failed to read COMPUTERNAME environment variable: environment variable not found")},
      {"not unicode",
       json::object(),
       {{"COMPUTERNAME", "LAB\xFF-\"1\""}},
       err("Failed to read COMPUTERNAME environment variable: environment variable was not valid unicode: "
           "\"LAB\\xFF-\\\"1\\\"\"")},
  };
  for (const auto& c : cases) {
    TestMachine machine;
    machine.set_setting("computer_name", "KESTRIX-LAB");
    machine.set_setting("environment", c.environment);
    auto run = invoke({{"get_computer_name", "{}"}}, c.env);
    ASSERT_EQ(run.answers.size(), 1u) << c.name;
    EXPECT_EQ(run.answers[0], c.expected) << c.name;
  }
}

TEST(DocumentsDir, IsTheKnownFolderOrNotFound) {
  TestMachine machine;
  auto found = invoke({{"get_documents_dir", "{}"}});
  ASSERT_EQ(found.answers.size(), 1u);
  EXPECT_EQ(found.answers[0], ok(R"(C:\Users\tester\Documents)"));
  machine.set_setting("known_folders", {{"Documents", nullptr}});
  auto failed = invoke({{"get_documents_dir", "{}"}});
  ASSERT_EQ(failed.answers.size(), 1u);
  EXPECT_EQ(failed.answers[0], err("Resource not found: Documents directory not found"));
}

TEST(OpenPath, StartsExplorerOnThePathAsSentAndDoesNotWait) {
  TestMachine machine;
  machine.install_tool("explorer.exe", machine.drive_c() / "Windows");
  machine.script_tool("explorer.exe", {{"answers", {{{"exit_code", 1}}}}});
  auto run = invoke({{"open_path", R"({"path":""})"},
                     {"open_path", "{\"path\":\" \\t \"}"},
                     {"open_path", R"({"path":" C:\\No Such Folder "})"},
                     {"open_path", R"({"path":"C:\\Users"})"}});
  ASSERT_EQ(run.answers.size(), 4u);
  EXPECT_EQ(run.answers[0], err("Invalid input for path: Path cannot be empty"));
  EXPECT_EQ(run.answers[1], err("Invalid input for path: Path cannot be empty"));
  EXPECT_EQ(run.answers[2], ok(nullptr));
  EXPECT_EQ(run.answers[3], ok(nullptr));
  ASSERT_TRUE(wait_until([&] { return machine.tool_calls("explorer.exe").size() == 2; }));
  std::vector<json> arguments;
  for (const auto& call : machine.tool_calls("explorer.exe")) {
    EXPECT_EQ(call["creation_flags"], "0x08000000");
    arguments.push_back(call["argv"][1]);
  }
  // Explorer may start in either order; each got its path, blanks kept.
  std::sort(arguments.begin(), arguments.end());
  EXPECT_EQ(arguments, (std::vector<json>{R"( C:\No Such Folder )", R"(C:\Users)"}));
}

TEST(OpenPath, WithoutExplorerTheStartFailureIsAnswered) {
  TestMachine machine;
  auto run = invoke({{"open_path", R"({"path":"C:\\Users"})"}});
  ASSERT_EQ(run.answers.size(), 1u);
  const std::string text = run.answers[0].value("err", "");
  EXPECT_EQ(text.rfind("Failed to open path: ", 0), 0u) << text;
  EXPECT_NE(text.find("(os error 2)"), std::string::npos) << text;
}

using powershell_cases::ADMIN_SCRIPT;

TEST(AdminPrivileges, OnlyTheWordTrueIsTrueAndFailuresStayFailures) {
  const auto& cases = powershell_cases::ADMIN_CASES;
  TestMachine machine;
  machine.install_tool("powershell.exe", powershell_folder(machine));
  machine.script_tool("powershell.exe", powershell_cases::sequence_script(cases));
  const std::vector<std::pair<std::string, std::string>> commands(cases.size(), {"check_admin_privileges", "{}"});
  auto run = invoke(commands);
  ASSERT_EQ(run.answers.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(run.answers[i], cases[i].expected) << cases[i].name;
  const auto calls = machine.tool_calls("powershell.exe");
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0]["argv"].back(), ADMIN_SCRIPT);
  EXPECT_EQ(std::string(ADMIN_SCRIPT).size(), 188u);
}

TEST(WindowsVersion, IsPowerShellsTextAndItsRecordsCarryThisModulesTarget) {
  TestMachine machine;
  machine.install_tool("powershell.exe", powershell_folder(machine));
  machine.script_tool("powershell.exe", {{"answers", {{{"stdout", "10.0.22631.0\r\n"}, {"stderr", "slow profile"}}}}});
  auto run = invoke({{"get_windows_version", "{}"}});
  ASSERT_EQ(run.answers.size(), 1u);
  EXPECT_EQ(run.answers[0], ok("10.0.22631.0"));
  const auto calls = machine.tool_calls("powershell.exe");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["argv"].back(), powershell_cases::VERSION_SCRIPT);
  const std::string log = read_file(backend_log(machine));
  EXPECT_NE(log.find("[mykestrix_lib::system::windows][WARN] PowerShell command stderr output: slow profile"),
            std::string::npos)
      << log;

  // Without PowerShell: the failure answered, and an Error record.
  std::filesystem::remove(powershell_folder(machine) / "powershell.exe");
  auto failed = invoke({{"get_windows_version", "{}"}});
  ASSERT_EQ(failed.answers.size(), 1u);
  EXPECT_EQ(failed.answers[0].value("err", "").rfind("Failed to execute PowerShell: ", 0), 0u) << failed.answers[0];
  EXPECT_NE(
      read_file(backend_log(machine)).find("[mykestrix_lib::system::windows][ERROR] PowerShell execution failed: "),
      std::string::npos);
}

}  // namespace
}  // namespace mykestrix::test
