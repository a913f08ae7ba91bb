// The process manager's commands through mykestrix-invoke.exe on Windows itself: a child of
// this test described and then ended through the system's own taskkill, and the answers for
// a process that does not exist and for arguments that are not a process id.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/process.h"
#include "tests/platform_windows/child.h"
#include "tests/support/invoke_run.h"

namespace mykestrix::system {
namespace {

using nlohmann::json;

json ok(json value) { return {{"ok", std::move(value)}}; }
json err(json value) { return {{"err", std::move(value)}}; }

std::string pid_args(std::uint64_t pid) { return json{{"pid", pid}}.dump(); }

TEST(ProcessesWindows, AChildOfTheTestIsDescribedThenEndedByTaskkill) {
  test::RunningChild child(test::quoted(MK_PROCESS_PEER) + L" sleep");
  ASSERT_TRUE(child.started());
  auto run = test::invoke({{"get_process_details", pid_args(child.pid())}, {"kill_process", pid_args(child.pid())}});
  ASSERT_EQ(run.answers.size(), 2u) << run.out << run.err;
  const json& info = run.answers[0]["ok"];
  ASSERT_TRUE(info.is_object()) << run.answers[0];
  EXPECT_EQ(info["pid"], child.pid());
  EXPECT_EQ(info["name"], "mk_platform_windows_process_peer.exe");
  EXPECT_EQ(info["parent_pid"], platform::current_process_id());
  ASSERT_TRUE(info["cmd"].is_array() && !info["cmd"].empty()) << info;
  EXPECT_EQ(info["cmd"].back(), "sleep") << info;

  EXPECT_EQ(run.answers[1], ok(true));
  // The child sleeps a minute when left alone: ending within the wait (else the wait fails
  // the test) is taskkill's doing.
  child.wait(std::chrono::seconds(30));
}

TEST(ProcessesWindows, NoSuchProcessGoesToTheHelperAndBadIdsAreRefused) {
  // Process ids on Windows are multiples of four: an odd one names no process.
  const std::uint64_t absent = 0x7FFFFFF1u;
  ASSERT_FALSE(platform::process_exists(static_cast<std::uint32_t>(absent)));
  struct Case {
    std::string name;
    std::string args;
    json answer;
  };
  const std::vector<Case> cases{
      // taskkill is not asked about a process that is not there; the helper would be, and none runs.
      {"no such process", pid_args(absent), err("PRIVILEGED_HELPER_NOT_RUNNING: MyKestrix service is not running")},
      {"a negative id", R"({"pid":-4})", nullptr},
      {"an id as text", R"({"pid":"12"})", nullptr},
      {"no id", "{}", nullptr},
  };
  std::vector<std::pair<std::string, std::string>> commands;
  for (const auto& c : cases) commands.emplace_back("kill_process", c.args);
  auto run = test::invoke(commands);
  EXPECT_EQ(run.code, 1u) << run.err;
  ASSERT_EQ(run.answers.size(), cases.size()) << run.out << run.err;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    if (!cases[i].answer.is_null()) {
      EXPECT_EQ(run.answers[i], cases[i].answer);
      continue;
    }
    const std::string text = run.answers[i].value("err", "");
    EXPECT_TRUE(text.starts_with("invalid args `pid` for command `kill_process`")) << run.answers[i];
  }
}

}  // namespace
}  // namespace mykestrix::system
