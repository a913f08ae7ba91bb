// The helper client against the real mykestrix-service with the hardware-monitor stand-in.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "privileged/client/manager.h"
#include "tests/privileged_client/helper_rig.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_machine.h"

namespace mykestrix::privileged {
namespace {

using State = PrivilegedHelperState;
using namespace std::chrono_literals;

TEST(RealHelper, StartPingRequestAndShutdown) {
  test::HelperRig rig;  // a profile and pipe folder of the test's own; the helper comes from the product folder
  PrivilegedHelperManager::Options options;
  options.locations.resource_dir = std::filesystem::path(MYKESTRIX_PRODUCT_DIR);
  PrivilegedHelperManager m(options);

  auto started = m.start("real helper test");
  ASSERT_TRUE(started) << started.error().to_string();
  EXPECT_EQ(started->status, State::Starting);
  PrivilegedHelperStatus status = m.status();
  for (int i = 0; i < 20 && status.status == State::Starting; ++i) {
    std::this_thread::sleep_for(100ms);
    status = m.status();
  }
  ASSERT_EQ(status, PrivilegedHelperStatus::of(State::Ready)) << status.message.value_or("");

  auto keys = m.request(request::GetKeyStatus{});
  ASSERT_TRUE(keys) << keys.error().to_string();
  EXPECT_TRUE(std::holds_alternative<response::Json>(*keys)) << debug_response(*keys);

  // The helper refuses a line with another token.
  PrivilegedSession forged = *m.session();
  forged.token[0] = forged.token[0] == 'a' ? 'b' : 'a';
  auto refused = exchange_once(forged, request::Ping{});
  ASSERT_TRUE(refused) << refused.error().text;
  EXPECT_EQ(*refused, PrivilegedResponse(
                          response::Error{std::string(PRIVILEGED_HELPER_DENIED), "MyKestrix service token mismatch"}))
      << debug_response(*refused);

  const auto helper = m.session()->helper_pid;
  EXPECT_EQ(m.shutdown(), PrivilegedHelperStatus::of(State::Stopped));
  EXPECT_TRUE(test::wait_process_gone(helper, 5000)) << "the helper ends after its shutdown request";
}

}  // namespace
}  // namespace mykestrix::privileged
