// The helper's DNS changes run their PowerShell script as a task on the blocking pool: a
// runtime that takes no more work answers the task failure, and the address check still
// comes first, on the caller's thread.
#include <functional>

#include <gtest/gtest.h>

#include "privileged/server/dns_operations.h"
#include "runtime/helper_task_runtime.h"
#include "tests/support/test_machine.h"

namespace mykestrix::test {
namespace {

using Call = std::function<AppResult<std::string>(runtime::HelperTaskRuntime&)>;

std::string outcome_text(const AppResult<std::string>& outcome) {
  return outcome ? "ok: " + *outcome : "error: " + outcome.error().to_string();
}

struct Case {
  const char* label;
  Call call;
  std::string on_live_runtime;
  std::string on_stopped_runtime;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"set", [](auto& rt) { return privileged::apply_dns(rt, "cloudflare", "1.1.1.1", "1.0.0.1"); }, "ok: script ran",
       "error: Apply DNS task failed: the task runtime is shutting down"},
      {"reset", [](auto& rt) { return privileged::apply_dns(rt, "automatic", "", ""); }, "ok: script ran",
       "error: Apply DNS task failed: the task runtime is shutting down"},
      {"flush", [](auto& rt) { return privileged::flush_dns(rt); }, "ok: script ran",
       "error: Flush DNS task failed: the task runtime is shutting down"},
      {"bad address", [](auto& rt) { return privileged::apply_dns(rt, "custom", "1.1.1", "8.8.8.8"); },
       "error: Invalid input for primary DNS address: Invalid primary DNS address",
       "error: Invalid input for primary DNS address: Invalid primary DNS address"},
  };
  return all;
}

TEST(HelperDnsTasks, ScriptsRunOnTheBlockingPoolAndItsFailureIsTheAnswer) {
  TestMachine machine;
  machine.install_tool("powershell.exe", machine.system32() / "WindowsPowerShell" / "v1.0");
  machine.script_tool("powershell.exe", {{"answers", {{{"stdout", "  script ran\r\n"}}}}});
  auto live = runtime::HelperTaskRuntime::create();
  ASSERT_TRUE(live) << live.error();
  for (const Case& c : cases()) EXPECT_EQ(outcome_text(c.call(**live)), c.on_live_runtime) << c.label;
  EXPECT_EQ(machine.tool_calls("powershell.exe").size(), 3u) << "one run per script, none for the bad address";

  auto stopped = runtime::HelperTaskRuntime::create();
  ASSERT_TRUE(stopped) << stopped.error();
  (*stopped)->shutdown();
  for (const Case& c : cases()) EXPECT_EQ(outcome_text(c.call(**stopped)), c.on_stopped_runtime) << c.label;
  EXPECT_EQ(machine.tool_calls("powershell.exe").size(), 3u) << "a task that never started ran nothing";
}

}  // namespace
}  // namespace mykestrix::test
