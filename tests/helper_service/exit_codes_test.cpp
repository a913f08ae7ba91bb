// Every exit code of the real helper program, with what it writes.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/helper_service/helper_harness.h"

namespace mykestrix::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct ExitCase {
  const char* name;
  std::vector<std::string> args;
  int code;
  std::string stderr_text;
  std::string stdout_text;
};

class HelperExitCodes : public ::testing::TestWithParam<ExitCase> {};

TEST_P(HelperExitCodes, EndsWithItsCodeAndText) {
  HelperHarness harness;
  HelperChild helper(GetParam().args, harness.machine().root());
  auto code = helper.wait_for_exit(10s);
  ASSERT_TRUE(code.has_value()) << "the helper did not end";
  EXPECT_EQ(*code, GetParam().code);
  EXPECT_EQ(helper.stderr_text(), GetParam().stderr_text);
  EXPECT_EQ(helper.stdout_text(), GetParam().stdout_text);
}

const std::string kUsage =
    "mykestrix-service --pipe <pipe-name> --token <session-token> [--parent-pid <pid>] [--hwmon-dir <path>]\n";

INSTANTIATE_TEST_SUITE_P(
    CommandLine, HelperExitCodes,
    ::testing::Values(
        ExitCase{"Help", {"--help"}, 0, "", kUsage},
        ExitCase{"ShortHelpWinsBeforeAnError", {"-h", "-x"}, 0, "", kUsage},
        ExitCase{"UnknownArgumentBeforeHelp", {"--pipe", "p", "-x", "--help"}, 2, "unknown argument: -x\n", ""},
        ExitCase{"TrailingPipeClearsIt", {"--pipe", "a", "--token", "t", "--pipe"}, 2, "--pipe is required\n", ""},
        ExitCase{"EmptyPipe", {"--pipe", "", "--token", "t"}, 2, "--pipe is required\n", ""},
        ExitCase{"EmptyToken", {"--pipe", "p", "--token", ""}, 2, "--token is required\n", ""},
        ExitCase{"NoArguments", {}, 2, "--pipe is required\n", ""},
        ExitCase{"NegativeParent",
                 {"--pipe", "p", "--token", "t", "--parent-pid", "-1"},
                 2,
                 "--parent-pid must be a process id\n",
                 ""},
        ExitCase{"ParentWithoutValue",
                 {"--pipe", "p", "--token", "t", "--parent-pid"},
                 2,
                 "--parent-pid requires a value\n",
                 ""},
        ExitCase{"HwmonDirWithoutValue",
                 {"--pipe", "p", "--token", "t", "--hwmon-dir"},
                 2,
                 "--hwmon-dir requires a value\n",
                 ""}),
    [](const ::testing::TestParamInfo<ExitCase>& param_info) { return std::string(param_info.param.name); });

TEST(HelperExit, MissingWrapperInConfiguredFolderIsAServerFailure) {
  HelperHarness harness;
  const fs::path empty = harness.machine().root() / "no-runtime";
  fs::create_directories(empty);
  HelperChild helper(harness.args({"--hwmon-dir", empty.string()}), harness.machine().root());
  EXPECT_EQ(helper.wait_for_exit(10s), 4);
  EXPECT_EQ(helper.stderr_text(), "MyKestrix service failed: hardware monitor wrapper not found: " +
                                      (empty / "ManagedxCulmoraHardwareMonitorWrapper.dll").string() + "\n");
}

TEST(HelperExit, NoThreadsForTheRuntime) {
  HelperHarness harness;
  // A thread stack limit no memory can hold: the first thread the helper makes fails.
  HelperChild helper(harness.args(), harness.machine().root(), "ulimit -s 1073741824;");
  EXPECT_EQ(helper.wait_for_exit(10s), 3);
  EXPECT_EQ(helper.stderr_text().rfind("failed to create helper runtime: ", 0), 0u) << helper.stderr_text();
}

TEST(HelperExit, SecondInstanceIsRefusedEvenForHelp) {
  HelperHarness harness;
  HelperChild first(harness.args(), harness.machine().root());
  ASSERT_TRUE(open_helper_pipe(harness.pipe_name())) << "the first helper never served";
  for (const auto& args : {harness.args(), std::vector<std::string>{"--help"}}) {
    HelperChild second(args, harness.machine().root());
    EXPECT_EQ(second.wait_for_exit(10s), 5);
    EXPECT_EQ(second.stderr_text(), "another MyKestrix service instance is already running\n");
    EXPECT_EQ(second.stdout_text(), "");
  }
}

TEST(HelperExit, MutexThatCannotBeCreated) {
  HelperHarness harness;
  // The lock files' folder is taken by a plain file.
  std::ofstream(harness.machine().root() / "mutexes") << "not a folder";
  HelperChild helper({"--help"}, harness.machine().root());
  EXPECT_EQ(helper.wait_for_exit(10s), 5);
  EXPECT_EQ(helper.stderr_text().rfind("failed to create MyKestrix service mutex: ", 0), 0u) << helper.stderr_text();
  EXPECT_NE(helper.stderr_text().find("(0x8007"), std::string::npos) << helper.stderr_text();
}

}  // namespace
}  // namespace mykestrix::test
