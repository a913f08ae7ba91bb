// Every command of the application's own table through one mykestrix-invoke.exe run on
// Windows itself (wine's machine here), each with empty arguments: each answers, ok or its
// error, none is missing from the table the harness dispatches to, and the harness ends on
// its own with one answer per command.
//
// None is left out. With empty arguments most refuse for a missing argument; those that act
// do so on this machine's own state, which here is wine's prefix: the helper starts for the
// commands that start it and stops with the run, the maintenance tools wine lacks (vssadmin,
// MdSched, powercfg, winget) are not found, wine's PowerShell is a stand-in that runs
// nothing, and the game-boost revert has no applied tweak to revert. The test runs alone
// (RUN_SERIAL) so that none of this meets another test's helper, tools or files.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/dispatcher.h"
#include "platform/windows/win32.h"
#include "tests/support/invoke_run.h"

namespace mykestrix::commands {
namespace {

TEST(CommandSweepWindows, EveryCommandOfTheTableAnswersWithEmptyArguments) {
  auto registry = build_command_registry();
  ASSERT_TRUE(registry) << registry.error();
  // The table as this build makes it (commands_table_test checks it holds every command of
  // the system); the harness dispatches from the same table.
  std::vector<std::string> names;
  for (const auto& info : (*registry)->registered()) names.push_back(info.name);
  ASSERT_FALSE(names.empty());

  // Wine starts its desktop process from the first process that needs it and hands it that
  // process's standard error: started from the harness, it would hold the harness's output
  // pipe open after the harness ended. Started from here, it holds only this test's.
  ASSERT_NE(::GetDesktopWindow(), nullptr);

  test::InvokeOptions options;
  options.args = {"--timeout", "20000"};
  // Within the test program's own limit, so that a harness that hangs is reported as such.
  options.time_limit = std::chrono::seconds(100);
  for (const auto& name : names) {
    options.args.push_back(name);
    options.args.push_back("{}");
  }
  const auto run = test::run_invoke(options);
  // 0: every command answered ok; 1: at least one answered its error. A timeout or a crash is
  // neither.
  EXPECT_TRUE(run.code == 0 || run.code == 1) << "exit code " << run.code << "\n" << run.err;
  ASSERT_EQ(run.answers.size(), names.size()) << "one answer per command, in order\n" << run.out << run.err;
  std::size_t ok = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const auto& answer = run.answers[i];
    ASSERT_EQ(answer.size(), 1u) << answer;
    if (answer.contains("ok")) {
      ++ok;
      continue;
    }
    ASSERT_TRUE(answer.contains("err")) << answer;
    ASSERT_TRUE(answer["err"].is_string()) << "an error is a text: " << answer;
    const std::string text = answer["err"].get<std::string>();
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text, "Command " + names[i] + " not found");
  }
  EXPECT_EQ(run.code == 0, ok == names.size()) << "the exit code says whether every command answered ok";
}

}  // namespace
}  // namespace mykestrix::commands
