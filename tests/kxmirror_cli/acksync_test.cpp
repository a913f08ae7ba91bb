#include <gtest/gtest.h>

#include <thread>

#include "util/acksync.h"

namespace kxmirror {
namespace {

class AcksyncTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(vl_acksync_init(&as_)); }
  void TearDown() override { vl_acksync_destroy(&as_); }
  vl_acksync as_;
};

TEST_F(AcksyncTest, AnAcknowledgementAtOrAboveTheSequenceReturnsAtOnce) {
  vl_acksync_ack(&as_, 7);
  vl_tick start = vl_tick_now();
  EXPECT_EQ(vl_acksync_wait(&as_, 5, start + VL_TICK_FROM_SEC(30)), VL_ACKSYNC_WAIT_OK);
  EXPECT_EQ(vl_acksync_wait(&as_, 7, start + VL_TICK_FROM_SEC(30)), VL_ACKSYNC_WAIT_OK);
  EXPECT_LT(vl_tick_now() - start, VL_TICK_FROM_SEC(1));
}

TEST_F(AcksyncTest, APassedDeadlineTimesOut) {
  EXPECT_EQ(vl_acksync_wait(&as_, 1, vl_tick_now() - 1), VL_ACKSYNC_WAIT_TIMEOUT);
  vl_tick start = vl_tick_now();
  EXPECT_EQ(vl_acksync_wait(&as_, 1, start + VL_TICK_FROM_MS(30)), VL_ACKSYNC_WAIT_TIMEOUT);
  EXPECT_GE(vl_tick_now() - start, VL_TICK_FROM_MS(30));
}

TEST_F(AcksyncTest, TheWaiterWakesOnlyForAHighEnoughSequence) {
  std::thread acker([&] {
    vl_acksync_ack(&as_, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    vl_acksync_ack(&as_, 3);
  });
  EXPECT_EQ(vl_acksync_wait(&as_, 3, vl_tick_now() + VL_TICK_FROM_SEC(30)), VL_ACKSYNC_WAIT_OK);
  acker.join();
  EXPECT_EQ(as_.ack, 3u);
}

TEST_F(AcksyncTest, AnInterruptionWakesTheWaiterAndStays) {
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    vl_acksync_interrupt(&as_);
  });
  EXPECT_EQ(vl_acksync_wait(&as_, 1, vl_tick_now() + VL_TICK_FROM_SEC(30)), VL_ACKSYNC_WAIT_INTR);
  stopper.join();
  vl_acksync_ack(&as_, 10);
  EXPECT_EQ(vl_acksync_wait(&as_, 1, vl_tick_now() + VL_TICK_FROM_SEC(30)), VL_ACKSYNC_WAIT_INTR);
}

}  // namespace
}  // namespace kxmirror
