// mykestrix-invoke as its users run it: a real child process on a test machine profile.
#include <gtest/gtest.h>

#include "tests/harness/harness.h"
#include "tests/support/invoke_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_machine.h"

namespace mykestrix::harness {
namespace {

struct Run : test::InvokeRun {
  std::size_t pipes_left = 0;  // sockets still in the run's pipe folder
};

Run invoke(const std::vector<std::string>& args) {
  test::TempDir pipes("mk-hp");
  Run run{test::run_invoke({.args = args, .pipe_dir = pipes.path()})};
  EXPECT_EQ(run.stray, std::vector<std::string>{}) << "standard output carries only JSON lines";
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(pipes.path(), ec);
       !ec && it != std::filesystem::directory_iterator(); ++it)
    ++run.pipes_left;
  return run;
}

TEST(Harness, BadArgumentsExitTwoWithoutRunning) {
  const std::vector<std::vector<std::string>> cases{
      {},
      {"get_privileged_helper_status"},
      {"get_privileged_helper_status", "[1]"},
      {"get_privileged_helper_status", "{"},
      {"--timeout", "soon", "get_privileged_helper_status", "{}"},
      {"--wait-events"},
      {"--verbose", "get_privileged_helper_status", "{}"},
      {"+get_privileged_helper_status", "{}"},
      {"--window-build-delay", "200", "show_osd", "{}"},
      {"--window-build-delay", "osd=soon", "show_osd", "{}"},
      {"--window-build-failure", "=no window", "show_osd", "{}"},
  };
  for (const auto& args : cases) {
    EXPECT_FALSE(parse_arguments(args)) << ::testing::PrintToString(args);
  }
  // A "+" call goes with the one before it; the build options name a window label.
  auto together = parse_arguments(
      {"--window-build-delay", "osd=200", "--window-build-failure", "main=broken", "a", "{}", "+b", "{}", "c", "{}"});
  ASSERT_TRUE(together) << together.error();
  ASSERT_EQ(together->calls.size(), 3U);
  EXPECT_EQ(together->calls[1].command, "b");
  EXPECT_TRUE(together->calls[1].with_previous);
  EXPECT_FALSE(together->calls[2].with_previous);
  EXPECT_EQ(together->window_builds.at("osd").delay, std::chrono::milliseconds(200));
  EXPECT_FALSE(together->window_builds.at("osd").failure);
  EXPECT_EQ(together->window_builds.at("main").failure, "broken");
  test::TestMachine machine;
  auto run = invoke({"get_privileged_helper_status"});
  EXPECT_EQ(run.code, 2u);
  EXPECT_TRUE(run.out.empty());
  EXPECT_NE(run.err.find("usage: mykestrix-invoke"), std::string::npos);
}

TEST(Harness, AnswersInOrderWithEncodingsAndExitCode) {
  test::TestMachine machine;
  auto run =
      invoke({"get_privileged_helper_status", "{}", "Get_privileged_helper_status", "{}",
              "get_privileged_helper_status ", "{}", "set_tray_tooltip", "{}", "set_tray_tooltip", R"({"tooltip":""})",
              "revert_all_game_boost_tweaks", "{}", "stop_privileged_helper", "{}", "start_privileged_helper", "{}"});
  EXPECT_EQ(run.code, 1u) << run.err;
  const nlohmann::json stopped = {{"status", "stopped"}, {"error_code", nullptr}, {"message", nullptr}};
  const std::vector<nlohmann::json> expected{
      {{"ok", stopped}},
      {{"err", "Command Get_privileged_helper_status not found"}},
      {{"err", "Command get_privileged_helper_status  not found"}},
      {{"err",
        "invalid args `tooltip` for command `set_tray_tooltip`: command set_tray_tooltip missing required key "
        "tooltip"}},
      {{"ok", nullptr}},
      {{"err", "PRIVILEGED_HELPER_NOT_RUNNING: MyKestrix service is not running"}},
      {{"ok", stopped}},
      {{"err",
        "invalid args `reason` for command `start_privileged_helper`: command start_privileged_helper missing "
        "required key reason"}},
  };
  EXPECT_EQ(run.lines, expected);
  EXPECT_NE(run.err.find("[MyKestrix] Setup complete, starting app..."), std::string::npos);
  EXPECT_NE(run.err.find("MyKestrix service shutdown requested on exit: Stopped"), std::string::npos) << run.err;
}

TEST(Harness, AllSucceedingIsZeroAndEventsArePrintedOnce) {
  test::TestMachine machine;
  auto run = invoke(
      {"--wait-events", "200", "plugin:event|emit", R"({"event":"probe","payload":{"n":1}})", "test_shell", "{}"});
  EXPECT_EQ(run.code, 0u) << run.err;
  const std::vector<nlohmann::json> expected{
      {{"event", "probe"}, {"payload", {{"n", 1}}}},
      {{"ok", nullptr}},
      {{"ok", nullptr}},
  };
  EXPECT_EQ(run.lines, expected) << run.out;
}

TEST(Harness, PrintsEachLineAsThePageReceivesItMembersInTheirOrder) {
  test::TestMachine machine;
  auto run = invoke({"--wait-events", "200", "plugin:event|emit", R"({"event":"probe","payload":{"n":"\u00e9"}})",
                     "get_privileged_helper_status", "{}"});
  EXPECT_EQ(run.code, 0u) << run.err;
  // The status record's members are declared status, error_code, message: a sorted print
  // would put error_code first.
  EXPECT_EQ(run.out,
            "{\"event\":\"probe\",\"payload\":{\"n\":\"\xC3\xA9\"}}\n"
            "{\"ok\":null}\n"
            "{\"ok\":{\"status\":\"stopped\",\"error_code\":null,\"message\":null}}\n");
}

TEST(Harness, ACommandWithoutAnswerInTimeExitsThree) {
  test::TestMachine machine;
  machine.install_tool("taskkill.exe");
  machine.script_tool("taskkill.exe", {{"answers", {{{"sleep_ms", 3000}}}}});
  auto run = invoke({"--timeout", "300", "test_shell", "{}", "get_privileged_helper_status", "{}"});
  EXPECT_EQ(run.code, 3u) << run.err;
  EXPECT_TRUE(run.lines.empty()) << "no answer is made up, and later commands do not run: " << run.out;
  EXPECT_NE(run.err.find("test_shell gave no answer within 300 ms"), std::string::npos) << run.err;
}

#ifdef MYKESTRIX_HAVE_SERVICE
TEST(Harness, StartsTheRealHelperAndShutsItDownAtTheEnd) {
  test::TestMachine machine;
  auto run = invoke({"start_privileged_helper", R"({"reason":"harness"})", "get_privileged_helper_status", "{}",
                     "get_privileged_helper_status", "{}"});
  EXPECT_EQ(run.code, 0u) << run.err;
  ASSERT_EQ(run.lines.size(), 3u) << run.out;
  EXPECT_EQ(run.lines[0]["ok"]["status"], "starting");
  EXPECT_EQ(run.lines[2]["ok"]["status"], "ready") << run.out;
  EXPECT_NE(run.err.find("MyKestrix service shutdown requested on exit-requested: Stopped"), std::string::npos);
  EXPECT_EQ(run.pipes_left, 0u) << "the helper the harness started has ended and removed its pipe";
}
#endif

}  // namespace
}  // namespace mykestrix::harness
