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

// The helper's own PowerShell runner: trimmed output on success, standard error or the status
// text on failure, and the start failure when the system folder has no PowerShell.
TEST(HelperDns, FlushAnswersTheRunnersTexts) {
  struct Case {
    const char* name;
    nlohmann::json answer;
    PrivilegedResponse expected;
  };
  const std::vector<Case> cases = {
      {"output trimmed, standard error ignored",
       {{"stdout", "\r\n Windows IP Configuration\r\n\r\nSuccessfully flushed.\r\n"}, {"stderr", "noise"}},
       rs::Text{"Windows IP Configuration\r\n\r\nSuccessfully flushed."}},
      {"exit 3 with a message",
       {{"stderr", " denied \r\n"}, {"exit_code", 3}},
       rs::Error{"PRIVILEGED_OPERATION_FAILED", "denied"}},
      {"exit 3 without one",
       {{"stdout", "dropped"}, {"exit_code", 3}},
       rs::Error{"PRIVILEGED_OPERATION_FAILED", "PowerShell command failed with status exit code: 3"}},
  };
  HelperHarness harness;
  const auto powershell =
      harness.machine().install_tool("powershell.exe", harness.machine().system32() / "WindowsPowerShell" / "v1.0");
  nlohmann::json answers = nlohmann::json::array();
  for (const auto& c : cases) {
    nlohmann::json answer = c.answer;
    answer["times"] = 1;
    answers.push_back(answer);
  }
  harness.machine().script_tool("powershell.exe", {{"answers", answers}});
  HelperChild helper(harness.args(), harness.machine().root());
  for (const auto& c : cases) {
    auto reply = exchange(harness.pipe_name(), harness.token(), rq::FlushDns{});
    ASSERT_TRUE(reply.has_value()) << c.name << ": " << reply.error();
    EXPECT_EQ(*reply, c.expected) << c.name;
  }
  std::filesystem::remove(powershell);
  auto missing = exchange(harness.pipe_name(), harness.token(), rq::FlushDns{});
  ASSERT_TRUE(missing.has_value()) << missing.error();
  const auto* error = std::get_if<rs::Error>(&*missing);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message.rfind("Failed to execute PowerShell: ", 0), 0u) << error->message;
  EXPECT_NE(error->message.find("(os error 2)"), std::string::npos) << error->message;
  EXPECT_EQ(exchange(harness.pipe_name(), harness.token(), rq::Shutdown{}), PrivilegedResponse(rs::Ok{}));
  EXPECT_EQ(helper.wait_for_exit(10s), 0);
}

}  // namespace
}  // namespace mykestrix::test
