// The manual clock: sleeping moves its time, or waits for a test to move it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/clock.h"

using namespace std::chrono_literals;

namespace mykestrix::platform {
namespace {

TEST(ManualClock, SleepAdvancesTimeAtOnce) {
  ManualClock clock;
  const auto start = clock.now();
  const auto real_start = std::chrono::steady_clock::now();
  // A loop that waits out a 60-second limit in one-second steps.
  int steps = 0;
  while (clock.now() - start < 60s) {
    clock.sleep_for(1s);
    ++steps;
  }
  EXPECT_EQ(steps, 60);
  EXPECT_EQ(clock.now() - start, 60s);
  EXPECT_LT(std::chrono::steady_clock::now() - real_start, 5s);
  clock.advance(30s);
  EXPECT_EQ(clock.now() - start, 90s);
}

TEST(ManualClock, WaitingSleeperWakesWhenTimeReachesItsDeadline) {
  ManualClock clock(ManualClock::Sleep::waits);
  const auto start = clock.now();
  std::atomic<bool> woke{false};
  std::thread sleeper([&] {
    clock.sleep_for(45s);
    woke = true;
  });
  ASSERT_TRUE(clock.wait_for_sleepers(1, 5s));
  clock.advance(44s);
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(woke.load());
  EXPECT_EQ(clock.sleepers(), 1u);
  clock.advance(1s);
  sleeper.join();
  EXPECT_TRUE(woke.load());
  EXPECT_EQ(clock.sleepers(), 0u);
  EXPECT_EQ(clock.now() - start, 45s);
}

TEST(SystemClock, IsMonotonicAndSleeps) {
  Clock& clock = system_clock();
  const auto a = clock.now();
  clock.sleep_for(10ms);
  EXPECT_GE(clock.now() - a, 10ms);
}

}  // namespace
}  // namespace mykestrix::platform
