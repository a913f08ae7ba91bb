// The helper's tool runner and its TEMP cleanup in this process, against the recording tool
// fake in a machine profile of the test's own and real files.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "platform/file_tree.h"
#include "privileged/server/hidden_command.h"
#include "privileged/server/temp_cleanup.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_machine.h"

namespace mykestrix::privileged {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::TestMachine;

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(HiddenCommand, OutputAndFailureTexts) {
  struct Case {
    const char* name;
    json answer;
    std::expected<std::string, std::string> expected;
  };
  const std::vector<Case> cases = {
      {"nothing written, exit 0", json::object(), std::string()},
      {"standard error only", {{"stderr", "note\n"}}, std::string("note\n")},
      {"both outputs", {{"stdout", "out\n"}, {"stderr", "err\n"}}, std::string("out\n\nerr\n")},
      {"exit 3010",
       {{"stdout", "\n  Reboot needed. \n"}, {"exit_code", 3010}},
       std::unexpected(std::string("pnputil failed with status exit code: 3010: Reboot needed."))},
      {"exit 1 with both outputs",
       {{"stdout", "partial"}, {"stderr", " denied\n"}, {"exit_code", 1}},
       std::unexpected(std::string("pnputil failed with status exit code: 1: partial\n denied"))},
      {"bit 31 set",
       {{"exit_code", 0xC0000005u}},
       std::unexpected(std::string("pnputil failed with status exit code: 0xc0000005: "))},
  };
  TestMachine machine;
  machine.install_tool("pnputil.exe");
  for (const auto& c : cases) {
    machine.script_tool("pnputil.exe", {{"answers", {c.answer}}});
    EXPECT_EQ(run_hidden_command("pnputil", {"/add-driver", "x.inf"}), c.expected) << c.name;
  }
}

TEST(HiddenCommand, ArgumentsArriveWholeWithoutAWindowOrInput) {
  TestMachine machine;
  machine.install_tool("pnputil.exe");
  const std::vector<std::string> args = {"/s", "/v\"/qn REBOOT=ReallySuppress\"", "", "C:\\Program Files\\x\\",
                                         "tab\there"};
  ASSERT_TRUE(run_hidden_command("pnputil", args));
  const auto calls = machine.tool_calls("pnputil.exe");
  ASSERT_EQ(calls.size(), 1u);
  auto argv = calls[0]["argv"].get<std::vector<std::string>>();
  EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.end()), args);
  EXPECT_EQ(calls[0]["creation_flags"], "0x08000000");
  EXPECT_EQ(calls[0]["stdin"], "");
}

TEST(HiddenCommand, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  TestMachine machine;
  const fs::path tool = machine.system32() / "legacy.exe";
  std::ofstream(tool) << "#!/bin/sh\nprintf 'Fehler: \\344\\366'\nexit 2\n";
  fs::permissions(tool, fs::perms::owner_all);
  EXPECT_EQ(run_hidden_command("legacy", {}),
            std::unexpected(std::string("legacy failed with status exit code: 2: Fehler: \xEF\xBF\xBD\xEF\xBF\xBD")));
}

TEST(HiddenCommand, BareNamesComeFromTheSystemFolderOnly) {
  TestMachine machine;
  test::TempDir elsewhere("mk-path");
  // A tool of the same name where a user could put one: on PATH and in the Windows folder.
  machine.install_tool("vssadmin.exe", elsewhere.path());
  machine.install_tool("vssadmin.exe", machine.drive_c() / "Windows");
  ScopedEnv path("PATH", elsewhere.path().string());
  EXPECT_EQ(run_hidden_command("vssadmin", {"list", "shadows"}),
            std::unexpected(std::string("failed to run vssadmin: program not found")));
  EXPECT_TRUE(machine.tool_calls().empty());

  // PowerShell is found in its own folder below System32.
  machine.install_tool("powershell.exe", machine.system32() / "WindowsPowerShell" / "v1.0");
  EXPECT_EQ(run_hidden_powershell("Get-Date"), std::string());
  ASSERT_EQ(machine.tool_calls("powershell.exe").size(), 1u);
  EXPECT_EQ(machine.tool_calls("powershell.exe")[0]["argv"].back(), "Get-Date");
}

TEST(HiddenCommand, ProgramsWithAFolderAreTakenAsGiven) {
  TestMachine machine;
  machine.install_tool("setup.exe", machine.drive_c() / "Drivers");
  machine.write_file("drives/c/Drivers/readme.txt", "not a program");
  EXPECT_EQ(run_hidden_command("C:\\Drivers\\setup", {"/S"}), std::string());
  EXPECT_EQ(machine.tool_calls("setup.exe").size(), 1u);
  const auto refused = run_hidden_command("C:\\Drivers\\readme.txt", {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().rfind("failed to run C:\\Drivers\\readme.txt: ", 0), 0u) << refused.error();
  EXPECT_NE(refused.error().find("(os error 5)"), std::string::npos) << refused.error();
}

TEST(TempCleanup, RefusesATempThatNamesNoFolderOfItsOwn) {
  TestMachine machine;
  const fs::path profile = machine.drive_c() / "Users" / "tester";
  machine.write_file("drives/c/Users/tester/Documents/keep.txt", "keep");
  machine.write_file("drives/c/keep.txt", "keep");
  struct Case {
    const char* name;
    std::optional<std::string> temp;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"empty", "", "TEMP is not set"},
      {"relative", "AppData\\Local\\Temp", "TEMP is not an absolute path: AppData\\Local\\Temp"},
      {"drive-relative", "C:Temp", "TEMP is not an absolute path: C:Temp"},
      {"drive without separator", "C:", "TEMP is not an absolute path: C:"},
      {"drive root", "C:\\", "TEMP names a drive root: C:\\"},
      {"drive root by a detour", "C:\\Users\\..", "TEMP names a drive root: C:\\Users\\.."},
      {"root of this machine", "/", "TEMP names a drive root: /"},
      {"share root", "\\\\server\\share\\", "TEMP names a drive root: \\\\server\\share\\"},
      {"profile folder", "C:\\Users\\tester", "TEMP names the user profile folder: C:\\Users\\tester"},
      {"profile folder, other case and slash", "c:\\users\\TESTER\\",
       "TEMP names the user profile folder: c:\\users\\TESTER\\"},
  };
  for (const auto& c : cases) {
    ScopedEnv temp("TEMP", c.temp);
    EXPECT_EQ(clear_temp_folder(), std::unexpected("Temp cleanup refused: " + c.refusal)) << c.name;
  }
  EXPECT_EQ(test::read_file(profile / "Documents" / "keep.txt"), "keep");
  EXPECT_EQ(test::read_file(machine.drive_c() / "keep.txt"), "keep");
}

TEST(TempCleanup, WhatCannotBeRemovedStaysAndTheRestGoes) {
  TestMachine machine;
  test::TempDir temp("mk-temp");
  for (const char* name : {"a.tmp", "busy.tmp", "c.tmp"}) std::ofstream(temp.path() / name) << "x";
  fs::create_directories(temp.path() / "folder");
  std::ofstream(temp.path() / "folder" / "in-use.log") << "x";
  std::ofstream(temp.path() / "folder" / "old.log") << "x";
  platform::set_file_tree_failure_hook(
      [](platform::FileTreeOperation operation, const fs::path& path) -> std::optional<platform::SysError> {
        const auto name = path.filename();
        if (operation == platform::FileTreeOperation::Remove && (name == "busy.tmp" || name == "in-use.log"))
          return platform::sys_error(32);  // a sharing violation: the file is open elsewhere
        return std::nullopt;
      });
  ScopedEnv env("TEMP", temp.path().string());
  const auto cleared = clear_temp_folder();
  platform::set_file_tree_failure_hook({});
  EXPECT_EQ(cleared, std::string("Temp files cleared"));
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(temp.path()))
    left.push_back(fs::relative(entry.path(), temp.path()).string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"busy.tmp", "folder", "folder/in-use.log"}));
}

}  // namespace
}  // namespace mykestrix::privileged
