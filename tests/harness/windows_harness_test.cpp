// mykestrix-invoke.exe, the whole application core on the headless host, run as a child
// process on Windows itself: answers of the system's own (computer name, known folders,
// files of the test), of the core's commands, and the harness's exit codes.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "tests/support/invoke_run.h"
#include "tests/support/temp_dir.h"

namespace mykestrix::harness {
namespace {

// The whole run's bound is the runner's; each command has its own (--timeout).
test::InvokeRun invoke(std::vector<std::string> args) {
  test::InvokeOptions options;
  options.args = std::move(args);
  return test::run_invoke(options);
}

TEST(WindowsHarness, CommandsAnswerFromTheSystemInOneRunInTheirOrder) {
  mykestrix::test::TempDir dir("mk-harness");
  const std::string here = platform::to_windows(dir.path()).value_or(dir.path().string());
  // A name the ANSI code page cannot hold: the arguments must reach the harness as UTF-8.
  const std::u8string unicode_name8 = u8"\u00dcn\u00ef c\u00f8d\u00e9 \u2713 \U0001F3AE";
  const std::string unicode_name(unicode_name8.begin(), unicode_name8.end());
  std::filesystem::create_directory(dir.path() / std::filesystem::path(unicode_name8));
  const auto computer = platform::get_env("COMPUTERNAME");
  ASSERT_TRUE(computer) << "Windows names the computer in COMPUTERNAME";
  struct Case {
    std::string command;
    nlohmann::json args;
    nlohmann::json answer;
  };
  const std::vector<Case> cases{
      {"get_computer_name", nlohmann::json::object(), {{"ok", *computer}}},
      {"get_documents_dir", nlohmann::json::object(),
       {{"ok", platform::known_folder(platform::KnownFolder::Documents)}}},
      {"path_exists", {{"path", here}}, {{"ok", true}}},
      {"path_exists", {{"path", here + "\\missing.txt"}}, {{"ok", false}}},
      {"path_exists", {{"path", here + "\\" + unicode_name}}, {{"ok", true}}},
      {"get_privileged_helper_status", nlohmann::json::object(),
       {{"ok", {{"status", "stopped"}, {"error_code", nullptr}, {"message", nullptr}}}}},
  };
  std::vector<std::string> args{"--timeout", "20000"};
  for (const auto& c : cases) {
    args.push_back(c.command);
    args.push_back(c.args.dump());
  }
  auto run = invoke(args);
  EXPECT_EQ(run.code, 0u) << run.err;
  ASSERT_EQ(run.answers.size(), cases.size()) << run.out << run.err;
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(run.answers[i], cases[i].answer) << cases[i].command << " " << cases[i].args.dump();
}

TEST(WindowsHarness, TheProcessListShowsTheHarnessAsAChildOfThisTest) {
  auto run = invoke({"get_processes", "{}"});
  ASSERT_EQ(run.code, 0u) << run.err;
  ASSERT_EQ(run.answers.size(), 1u) << run.out;
  const auto& processes = run.answers[0]["ok"]["processes"];
  ASSERT_TRUE(processes.is_array()) << run.answers[0].dump();
  // Other tests may run harnesses of their own meanwhile: this test's is the one whose parent it is.
  std::vector<nlohmann::json> ours;
  for (const auto& p : processes)
    if (p.value("name", "") == "mykestrix-invoke.exe" && p["parent_pid"] == platform::current_process_id())
      ours.push_back(p);
  ASSERT_EQ(ours.size(), 1u) << "the harness lists itself once, with this test as its parent: " << processes.dump();
  const auto& cmd = ours[0]["cmd"];
  ASSERT_GE(cmd.size(), 3u) << ours[0].dump();
  EXPECT_EQ(cmd[cmd.size() - 2], "get_processes") << ours[0].dump();
  EXPECT_EQ(cmd[cmd.size() - 1], "{}") << ours[0].dump();
}

TEST(WindowsHarness, AFailedCommandAndBadArgumentsGiveTheirExitCodes) {
  auto unknown = invoke({"no_such_command", "{}"});
  EXPECT_EQ(unknown.code, 1u) << unknown.err;
  ASSERT_EQ(unknown.answers.size(), 1u) << unknown.out;
  EXPECT_EQ(unknown.answers[0], nlohmann::json({{"err", "Command no_such_command not found"}}));

  auto bad = invoke({"get_computer_name"});
  EXPECT_EQ(bad.code, 2u) << bad.err;
  EXPECT_TRUE(bad.answers.empty()) << bad.out;
  EXPECT_NE(bad.err.find("usage: mykestrix-invoke"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace mykestrix::harness
