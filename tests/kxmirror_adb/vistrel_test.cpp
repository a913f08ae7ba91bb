// The session entry in this process: listings, the connection, failures, the end of the stream and
// Ctrl+C.

#include <chrono>
#include <csignal>
#include <thread>

#include <gtest/gtest.h>

#include "test_support.h"
#include "vistrel.h"

namespace {

using namespace kxmirror;
using kxtest::fake_phone;
using kxtest::log_capture;

vl_options options_with_free_ports() {
  vl_options o = vistrel_options_default;
  auto [first, last] = kxtest::free_port_range(3);
  o.port_range = {static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(last)};
  return o;
}

TEST(Vistrel, ListingPassesTheServerOutputThroughAndEndsWithZero) {
  log_capture logs;
  fake_phone phone;
  vl_options o = options_with_free_ports();
  o.serial = "FAKE0001";
  o.list = VL_OPTION_LIST_APPS;
  kxtest::fd_capture out(1);
  int ret = vistrel(&o);
  std::string printed = out.finish();
  EXPECT_EQ(ret, 0);
  EXPECT_NE(printed.find("com.android.settings"), std::string::npos) << printed;
  EXPECT_TRUE(kxtest::child_pids().empty());
}

TEST(Vistrel, ListingThatCannotStartEndsWithOne) {
  log_capture logs;
  fake_phone phone;
  phone.scenario("fail start-server");
  vl_options o = options_with_free_ports();
  o.list = VL_OPTION_LIST_DISPLAYS;
  EXPECT_EQ(vistrel(&o), 1);
  EXPECT_TRUE(logs.contains("ERROR: Could not start adb server"));
}

TEST(Vistrel, MirroringEndsWithTwoWhenTheDeviceStopsSending) {
  log_capture logs;
  fake_phone phone;
  phone.scenario("server_mode close-video");
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  vl_options o = options_with_free_ports();
  o.time_limit = VL_TICK_FROM_SEC(15);  // a bound should the stream never end
  EXPECT_EQ(vistrel(&o), 2);
  EXPECT_TRUE(logs.contains("DEBUG: Server connected"));
  EXPECT_TRUE(logs.contains("WARN: Device disconnected"));
  EXPECT_TRUE(kxtest::child_pids().empty());
}

TEST(Vistrel, ConnectionFailureEndsWithOne) {
  log_capture logs;
  fake_phone phone;
  phone.devices("List of devices attached\n\n");
  vl_options o = options_with_free_ports();
  EXPECT_EQ(vistrel(&o), 1);
  EXPECT_TRUE(logs.contains("ERROR: Could not find any ADB device"));
  EXPECT_TRUE(logs.contains("ERROR: Server connection failed"));
}

TEST(Vistrel, CtrlCDuringTheConnectionEndsWithZeroAndLeavesNoProcess) {
  log_capture logs;
  fake_phone phone;
  phone.scenario("hang devices");
  vl_options o = options_with_free_ports();
  std::thread ctrl_c([] {
    // This thread must not take the signal itself.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(getpid(), SIGINT);
  });
  auto t0 = std::chrono::steady_clock::now();
  int ret = vistrel(&o);
  auto took = std::chrono::steady_clock::now() - t0;
  ctrl_c.join();
  EXPECT_EQ(ret, 0);
  EXPECT_LT(took, std::chrono::milliseconds(1300));
  EXPECT_TRUE(logs.contains("DEBUG: User requested to quit"));
  EXPECT_TRUE(kxtest::child_pids().empty());
}

}  // namespace
