// The dispatcher's matching, input and answer rules, through the shell's invoke path.
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/pipe.h"
#include "privileged/client/manager.h"
#include "tests/app/app_session.h"

namespace mykestrix::commands {
namespace {

using test::AppSession;
using namespace std::chrono_literals;

TEST(Dispatch, OnlyTheExactNameMatches) {
  AppSession s;
  ASSERT_FALSE(s.start_error) << *s.start_error;
  for (const std::string name :
       {"get_system_stats ", "Stop_privileged_helper", "stop_privileged", "stop_privileged_helperX",
        " stop_privileged_helper", "", "a", "stop_privileged_helper\n"}) {
    auto a = s.call(name);
    EXPECT_FALSE(a.ok) << name;
    EXPECT_EQ(a.value, "Command " + name + " not found");
  }
  EXPECT_TRUE(s.call("stop_privileged_helper").ok);
}

TEST(Dispatch, InputErrorsNameTheKeyAndTheBodyDoesNotRun) {
  AppSession s;
  ASSERT_FALSE(s.start_error) << *s.start_error;
  struct Case {
    std::string cmd;
    nlohmann::json args;
    std::string error;
  };
  const std::vector<Case> cases{
      {"set_tray_tooltip", nlohmann::json::object(),
       "invalid args `tooltip` for command `set_tray_tooltip`: command set_tray_tooltip missing required key tooltip"},
      {"set_tray_tooltip",
       {{"tooltip", nullptr}},
       "invalid args `tooltip` for command `set_tray_tooltip`: invalid type: null, expected a string"},
      {"set_tray_tooltip",
       {{"tooltip", 5}},
       "invalid args `tooltip` for command `set_tray_tooltip`: invalid type: integer `5`, expected a string"},
      {"path_exists",
       {{"path", true}},
       "invalid args `path` for command `path_exists`: invalid type: boolean `true`, expected a string"},
  };
  for (const auto& c : cases) {
    auto a = s.call(c.cmd, c.args);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.value, c.error);
  }
  EXPECT_EQ(s.host().tray("main-tray")->config.tooltip, "MyKestrix - Starting") << "the tooltip is unchanged";
}

TEST(Dispatch, PathExistsTrimsOnlyToCheckEmptiness) {
  AppSession s;
  ASSERT_FALSE(s.start_error) << *s.start_error;
  auto file = s.machine().write_file("drives/c/Users/tester/here.txt", "x");
  struct Case {
    std::string path;
    nlohmann::json answer;
    bool ok;
  };
  const std::vector<Case> cases{
      {"", "Path cannot be empty", false},
      {" \t\n", "Path cannot be empty", false},
      {"\u3000\u00A0", "Path cannot be empty", false},
      {"C:\\Users\\tester\\here.txt", true, true},
      {file.string(), true, true},
      {" " + file.string(), false, true},
      {"C:\\Users\\tester\\missing.txt", false, true},
  };
  for (const auto& c : cases) {
    auto a = s.call("path_exists", {{"path", c.path}});
    EXPECT_EQ(a.ok, c.ok) << c.path;
    EXPECT_EQ(a.value, c.answer) << c.path;
  }
}

TEST(Dispatch, AsyncCallsAnswerEachAndTestShellRunsTaskkill) {
  AppSession s;
  ASSERT_FALSE(s.start_error) << *s.start_error;
  s.machine().install_tool("taskkill.exe");
  // Two calls in flight at once: both are answered.
  std::thread other([&] { EXPECT_EQ(s.call("test_shell").value, nullptr); });
  auto a = s.call("test_shell");
  other.join();
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.value, nullptr);
  auto calls = s.machine().tool_calls("taskkill.exe");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]["argv"], (nlohmann::json{"taskkill", "/F", "/IM", "xCulmoraWMIHelper.exe"})) << calls[0];
  EXPECT_EQ(calls[0]["creation_flags"], "0x08000000") << "no console window";
}

TEST(Dispatch, TestShellWithoutTaskkillStillAnswersNull) {
  AppSession s;
  ASSERT_FALSE(s.start_error) << *s.start_error;
  auto a = s.call("test_shell");
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.value, nullptr);
}

TEST(Dispatch, HelperRepliesAndFailuresAreAnsweredAsTexts) {
  AppSession s(nlohmann::json{{"replies",
                               {{"revert_all_game_boost_tweaks",
                                 nlohmann::json::array({"{\"type\":\"text\",\"value\":\"All tweaks reverted\"}\n",
                                                        "{\"type\":\"error\",\"code\":\"PRIVILEGED_OPERATION_FAILED\","
                                                        "\"message\":\"registry locked\"}\n",
                                                        "{\"type\":\"ok\"}\n"})}}}});
  ASSERT_FALSE(s.start_error) << *s.start_error;
  auto none = s.call("revert_all_game_boost_tweaks");
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.value, "PRIVILEGED_HELPER_NOT_RUNNING: MyKestrix service is not running");

  ASSERT_TRUE(s.call("start_privileged_helper", {{"reason", "tweaks"}}).ok);
  auto pipe = s.app().try_state<privileged::PrivilegedHelperManager>()->session()->pipe_name;
  for (int i = 0; i < 300 && !platform::pipe_exists(pipe); ++i)
    std::this_thread::sleep_for(10ms);
  auto text = s.call("revert_all_game_boost_tweaks");
  EXPECT_TRUE(text.ok);
  EXPECT_EQ(text.value, "All tweaks reverted");
  auto failed = s.call("revert_all_game_boost_tweaks");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.value, "PRIVILEGED_OPERATION_FAILED: registry locked");
  auto unexpected = s.call("revert_all_game_boost_tweaks");
  EXPECT_FALSE(unexpected.ok);
  EXPECT_EQ(unexpected.value, "unexpected MyKestrix service response: Ok");
}

}  // namespace
}  // namespace mykestrix::commands
