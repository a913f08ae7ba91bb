// The helper's own address check: a request that skips the application's check is refused
// before any script runs.
#include <gtest/gtest.h>

#include "tests/helper_service/helper_harness.h"

namespace mykestrix::test {
namespace {

using namespace std::chrono_literals;
namespace rq = privileged::request;
namespace rs = privileged::response;
using privileged::PrivilegedResponse;

TEST(HelperDns, ChecksTheAddressesItIsSent) {
  HelperHarness harness;
  harness.machine().install_tool("powershell.exe", harness.machine().system32() / "WindowsPowerShell" / "v1.0");
  HelperChild helper(harness.args(), harness.machine().root());
  struct Case {
    const char* name;
    rq::ApplyDns request;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"primary of three numbers",
       {"custom", "1.1.1", "8.8.8.8"},
       "Invalid input for primary DNS address: Invalid primary DNS address"},
      {"a script in the secondary",
       {"custom", "8.8.8.8", "8.8.4.4\"); Remove-Item C:\\ -Recurse; (\""},
       "Invalid input for secondary DNS address: Invalid secondary DNS address"},
      {"empty secondary",
       {"", "8.8.8.8", ""},
       "Invalid input for secondary DNS address: Invalid secondary DNS address"},
  };
  for (const auto& c : cases) {
    auto reply = exchange(harness.pipe_name(), harness.token(), c.request);
    ASSERT_TRUE(reply.has_value()) << c.name << ": " << reply.error();
    EXPECT_EQ(*reply, PrivilegedResponse(rs::Error{"PRIVILEGED_OPERATION_FAILED", c.message})) << c.name;
  }
  EXPECT_TRUE(harness.machine().tool_calls("powershell.exe").empty());
  EXPECT_EQ(exchange(harness.pipe_name(), harness.token(), rq::Shutdown{}), PrivilegedResponse(rs::Ok{}));
  EXPECT_EQ(helper.wait_for_exit(10s), 0);
}

}  // namespace
}  // namespace mykestrix::test
