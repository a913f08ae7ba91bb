// shell_execute: "runas" starts the real program with the parameter text split as a
// Windows command line and answers its own pid; the profile can deny elevation; "open"
// records URLs and documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/elevation.h"
#include "platform/process.h"
#include "tests/support/files.h"
#include "tests/support/test_machine.h"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

namespace mykestrix::platform {
namespace {

using test::TestMachine;
using test::wait_until;

ShellExecuteRequest runas_helper() {
  ShellExecuteRequest request;
  request.verb = "runas";
  request.file = "C:\\Program Files\\MyKestrix\\mykestrix-service.exe";
  request.parameters =
      R"(--pipe "mykestrix-7-abc" --token "tok-1" --parent-pid 7 --hwmon-dir "C:\Program Files\MyKestrix\hwmon\v1")";
  request.show_hidden = true;
  return request;
}

TEST(Elevation, RunasStartsTheProgramAndAnswersItsOwnPid) {
  TestMachine machine;
  machine.install_tool("mykestrix-service.exe", machine.drive_c() / "Program Files" / "MyKestrix");
  machine.script_tool("mykestrix-service.exe",
                      {{"record_env", {"MYKESTRIX_PIPE_DIR"}}, {"answers", {{{"sleep_ms", 30000}}}}});
  ::setenv("MYKESTRIX_PIPE_DIR", (machine.root() / "pipes").c_str(), 1);

  auto pid = shell_execute(runas_helper());
  ASSERT_TRUE(pid) << pid.error().message;
  ASSERT_TRUE(wait_until([&] { return machine.tool_calls().size() == 1; }));
  const json call = machine.tool_calls()[0];
  EXPECT_EQ(call["pid"], *pid);
  EXPECT_EQ(call["argv"],
            json({"C:\\Program Files\\MyKestrix\\mykestrix-service.exe", "--pipe", "mykestrix-7-abc", "--token",
                  "tok-1", "--parent-pid", "7", "--hwmon-dir", "C:\\Program Files\\MyKestrix\\hwmon\\v1"}));
  EXPECT_EQ(call["env"]["MYKESTRIX_MACHINE"], machine.root().string());
  EXPECT_EQ(call["env"]["MYKESTRIX_PIPE_DIR"], (machine.root() / "pipes").string());
  EXPECT_EQ(call["creation_flags"], "0x08000000");

  // The test sees that very process running, under the program's name.
  EXPECT_TRUE(process_exists(*pid));
  auto list = list_processes();
  ASSERT_TRUE(list);
  auto it = std::find_if(list->begin(), list->end(), [&](const ProcessEntry& e) { return e.pid == *pid; });
  ASSERT_NE(it, list->end());
  EXPECT_EQ(it->name, "mykestrix-service.exe");
  ASSERT_TRUE(kill_process(*pid));
  EXPECT_TRUE(wait_until([&] { return !process_exists(*pid); }));
  ::unsetenv("MYKESTRIX_PIPE_DIR");
}

TEST(Elevation, RunasMarksTheProgramElevatedAndTheProfileCanMarkEveryProcess) {
  TestMachine machine;
  ::unsetenv("MYKESTRIX_ELEVATED");
  EXPECT_FALSE(process_is_elevated());
  machine.install_tool("tool.exe", machine.drive_c() / "Tools");
  machine.script_tool("tool.exe", {{"record_env", {"MYKESTRIX_ELEVATED"}}});
  for (const char* verb : {"runas", "open"}) {
    ShellExecuteRequest request;
    request.verb = verb;
    request.file = "C:\\Tools\\tool.exe";
    ASSERT_TRUE(shell_execute(request)) << verb;
  }
  ASSERT_TRUE(wait_until([&] { return machine.tool_calls().size() == 2; }));
  std::vector<json> marks;
  for (const auto& call : machine.tool_calls()) marks.push_back(call["env"]["MYKESTRIX_ELEVATED"]);
  std::sort(marks.begin(), marks.end());
  EXPECT_EQ(marks, (std::vector<json>{nullptr, "1"})) << "only the runas start is elevated";

  machine.set_setting("elevated", true);
  EXPECT_TRUE(process_is_elevated());
  machine.set_setting("elevated", false);
  ::setenv("MYKESTRIX_ELEVATED", "1", 1);  // as a process started elevated, or by one, sees it
  EXPECT_TRUE(process_is_elevated());
  ::unsetenv("MYKESTRIX_ELEVATED");
}

TEST(Elevation, DeniedProfileAnswersAccessDeniedAndStartsNothing) {
  TestMachine machine;
  machine.install_tool("mykestrix-service.exe", machine.drive_c() / "Program Files" / "MyKestrix");
  machine.set_setting("elevation", "denied");
  auto result = shell_execute(runas_helper());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, SE_ERR_ACCESSDENIED);
  EXPECT_LE(result.error().code, 32);
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(machine.tool_calls().empty());

  // Denial is about elevation only: a plain open of the same program still starts it.
  ShellExecuteRequest open = runas_helper();
  open.verb = "open";
  open.parameters = "--version";
  auto pid = shell_execute(open);
  ASSERT_TRUE(pid) << pid.error().message;
  EXPECT_TRUE(wait_until([&] { return machine.tool_calls().size() == 1; }));
}

TEST(Elevation, MissingProgramIsFileNotFound) {
  TestMachine machine;
  ShellExecuteRequest request = runas_helper();
  auto result = shell_execute(request);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, SE_ERR_FNF);
  request.verb = "open";
  request.file = "C:\\Windows\\System32\\absent.exe";
  EXPECT_EQ(shell_execute(request).error().code, SE_ERR_FNF);
  request.file = "";
  EXPECT_EQ(shell_execute(request).error().code, SE_ERR_FNF);
  machine.write_file("drives/c/Users/tester/Documents/notes.txt", "text");
  request.verb = "runas";
  request.file = "C:\\Users\\tester\\Documents\\notes.txt";  // a document cannot be elevated
  EXPECT_EQ(shell_execute(request).error().code, SE_ERR_NOASSOC);
  request.file = "C:\\Windows\\System32\\control.exe";
  request.verb = "explore-with-magic";
  EXPECT_EQ(shell_execute(request).error().code, SE_ERR_NOASSOC);
}

TEST(Elevation, OpenRecordsUrlsAndDocumentsAndStartsExecutables) {
  TestMachine machine;
  machine.install_tool("control.exe");
  machine.write_file("drives/c/Users/tester/Documents/report.html", "<html></html>");

  ShellExecuteRequest url;
  url.verb = "open";
  url.file = "https://support.example.com/page?id=1";
  EXPECT_EQ(shell_execute(url).value_or(99), 0u);
  ShellExecuteRequest settings;
  settings.file = "ms-settings:display";  // no verb: the default action
  EXPECT_EQ(shell_execute(settings).value_or(99), 0u);
  ShellExecuteRequest document;
  document.verb = "open";
  document.file = "C:\\Users\\tester\\Documents\\report.html";
  EXPECT_EQ(shell_execute(document).value_or(99), 0u);

  const auto opened = machine.opened();
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[0]["file"], "https://support.example.com/page?id=1");
  EXPECT_EQ(opened[0]["verb"], "open");
  EXPECT_EQ(opened[1]["file"], "ms-settings:display");
  EXPECT_EQ(opened[2]["file"], "C:\\Users\\tester\\Documents\\report.html");

  ShellExecuteRequest tool;
  tool.file = "C:\\Windows\\System32\\control.exe";
  auto pid = shell_execute(tool);
  ASSERT_TRUE(pid) << pid.error().message;
  EXPECT_GT(*pid, 0u);
  ASSERT_TRUE(wait_until([&] { return machine.tool_calls("control.exe").size() == 1; }));
  EXPECT_EQ(machine.tool_calls("control.exe")[0]["pid"], *pid);
  EXPECT_EQ(machine.opened().size(), 3u);  // a program is started, not recorded
}

}  // namespace
}  // namespace mykestrix::platform
