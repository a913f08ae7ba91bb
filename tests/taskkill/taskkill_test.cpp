#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/support/files.h"
#include "tests/support/test_machine.h"

namespace fs = std::filesystem;
using namespace mykestrix::platform;
using mykestrix::test::TestMachine;
using mykestrix::test::wait_until;

namespace {

class Taskkill : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_.install_shipped_tool("taskkill.exe");
    fs::create_directories(machine_.drive_c() / "Games");
    fs::copy_file("/bin/sleep", machine_.drive_c() / "Games" / dummy_);
  }
  void TearDown() override {
    for (std::uint32_t pid : started_) (void)kill_process(pid);
  }

  // A child that sleeps up to 60 s, named like a game.
  std::uint32_t start_dummy() {
    ProcessOptions options;
    options.program = "C:\\Games\\" + dummy_;
    options.args = {"60"};
    auto pid = spawn_detached(options);
    EXPECT_TRUE(pid) << (pid ? "" : pid.error().display());
    if (!pid) return 0;
    started_.push_back(*pid);
    EXPECT_TRUE(wait_until([&] { return name_of(*pid) == dummy_; })) << "the dummy did not start";
    return *pid;
  }

  std::string upper(std::string text) const {
    for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return text;
  }

  static std::string name_of(std::uint32_t pid) {
    auto table = list_processes();
    if (table)
      for (const auto& p : *table)
        if (p.pid == pid) return p.name;
    return {};
  }

  static ProcessOutput taskkill(std::vector<std::string> args) {
    ProcessOptions options;
    options.program = "taskkill";
    options.args = std::move(args);
    auto out = run_process(options);
    EXPECT_TRUE(out) << (out ? "" : out.error().display());
    return out.value_or(ProcessOutput{});
  }

  static bool ends(std::uint32_t pid) {
    return wait_until([&] { return !process_exists(pid); }, std::chrono::seconds(5));
  }

  TestMachine machine_;
  std::vector<std::uint32_t> started_;
  // Each test process has a name of its own: /IM ends every process of a name, also those
  // of tests running beside this one.
  const std::string stem_ = "tk-" + std::to_string(current_process_id());
  const std::string dummy_ = stem_ + ".exe";
};

TEST_F(Taskkill, EndsByPidOnlyWithForce) {
  const std::uint32_t pid = start_dummy();
  const std::string id = std::to_string(pid);

  auto gentle = taskkill({"/PID", id});
  EXPECT_EQ(gentle.exit_code, 1u);
  EXPECT_EQ(gentle.stderr_text, "ERROR: The process with PID " + id +
                                    " could not be terminated.\nReason: This process can only be terminated "
                                    "forcefully (with /F option).\n");
  EXPECT_TRUE(process_exists(pid));

  auto forced = taskkill({"/pid", id, "/f"});
  EXPECT_EQ(forced.exit_code, 0u) << forced.stderr_text;
  EXPECT_EQ(forced.stdout_text, "SUCCESS: The process with PID " + id + " has been terminated.\n");
  EXPECT_TRUE(ends(pid));
}

TEST_F(Taskkill, EndsEveryProcessOfAnImageName) {
  struct Case {
    const char* label;
    std::string image;
  };
  const Case cases[] = {{"exact", dummy_}, {"other_case", upper(dummy_)}, {"wildcard", stem_ + "*"}};
  for (const Case& c : cases) {
    const std::uint32_t a = start_dummy();
    const std::uint32_t b = start_dummy();
    auto out = taskkill({"/F", "/IM", c.image});
    EXPECT_EQ(out.exit_code, 0u) << c.label << ": " << out.stderr_text;
    for (std::uint32_t pid : {a, b}) {
      EXPECT_NE(out.stdout_text.find("SUCCESS: The process \"" + dummy_ + "\" with PID " + std::to_string(pid) +
                                     " has been terminated.\n"),
                std::string::npos)
          << c.label << ": " << out.stdout_text;
      EXPECT_TRUE(ends(pid)) << c.label;
    }
  }
}

TEST_F(Taskkill, TreeEndsTheDescendantsToo) {
  ProcessOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", (machine_.drive_c() / "Games" / dummy_).string() + " 60 & wait"};
  auto parent = spawn_detached(options);
  ASSERT_TRUE(parent);
  started_.push_back(*parent);
  std::uint32_t child = 0;
  ASSERT_TRUE(wait_until([&] {
    auto table = list_processes();
    if (table)
      for (const auto& p : *table)
        if (p.parent_pid == *parent && p.name == dummy_) child = p.pid;
    return child != 0;
  })) << "the shell did not start its child";
  started_.push_back(child);

  auto out = taskkill({"/PID", std::to_string(*parent), "/T", "/F"});
  EXPECT_EQ(out.exit_code, 0u) << out.stderr_text;
  EXPECT_EQ(out.stdout_text, "SUCCESS: The process with PID " + std::to_string(child) + " (child process of PID " +
                                 std::to_string(*parent) + ") has been terminated.\nSUCCESS: The process with PID " +
                                 std::to_string(*parent) + " has been terminated.\n");
  EXPECT_TRUE(ends(child));
  EXPECT_TRUE(ends(*parent));
}

TEST_F(Taskkill, RefusesWhatItMustNotEndAndReportsTheMissing) {
  const std::string self = std::to_string(current_process_id());
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::uint32_t exit_code;
    std::string stderr_text;
  };
  const std::string denied = " could not be terminated.\nReason: Access is denied.\n";
  const Case cases[] = {
      {"init", {"/F", "/PID", "1"}, 1, "ERROR: The process with PID 1" + denied},
      {"its_own_caller", {"/F", "/PID", self}, 1, "ERROR: The process with PID " + self + denied},
      // Without /F, so that a walk of the tree would only report each descendant, never end it.
      {"init_tree", {"/PID", "1", "/T"}, 1, "ERROR: The process with PID 1" + denied},
      {"its_own_caller_tree", {"/T", "/PID", self}, 1, "ERROR: The process with PID " + self + denied},
      {"no_such_pid", {"/F", "/PID", "4000000000"}, 128, "ERROR: The process \"4000000000\" not found.\n"},
      {"no_such_image",
       {"/F", "/IM", "nothing-like-it.exe"},
       128,
       "ERROR: The process \"nothing-like-it.exe\" not found.\n"},
      {"no_target",
       {"/F"},
       1,
       "ERROR: Invalid syntax. Neither /FI nor /PID nor /IM were specified.\nType \"TASKKILL /?\" for usage.\n"},
      {"value_missing",
       {"/F", "/PID"},
       1,
       "ERROR: Invalid syntax. Value expected for '/PID'.\nType \"TASKKILL /?\" for usage.\n"},
      {"unknown_switch", {"/X"}, 1, "ERROR: Invalid argument/option - '/X'.\nType \"TASKKILL /?\" for usage.\n"},
  };
  for (const Case& c : cases) {
    auto out = taskkill(c.args);
    EXPECT_EQ(out.exit_code, c.exit_code) << c.label;
    EXPECT_EQ(out.stderr_text, c.stderr_text) << c.label;
    EXPECT_EQ(out.stdout_text, "") << c.label;
  }
}

}  // namespace
