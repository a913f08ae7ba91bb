// The frame-rate counter, on a clock the test moves by hand (and once on the real clock).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "fps_counter.h"
#include "support/log_capture.h"

namespace kxmirror {
namespace {

// The fake clock starts at the real time so that the counter thread's waits stay sane.
std::atomic<vl_tick> g_fake_now{0};
vl_tick fake_now() { return g_fake_now; }

class FpsCounterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_fake_now = vl_tick_now();
    ASSERT_TRUE(vl_fps_counter_init(&counter_));
    counter_.now = fake_now;
  }
  void TearDown() override {
    vl_fps_counter_interrupt(&counter_);
    vl_fps_counter_join(&counter_);
    vl_fps_counter_destroy(&counter_);
  }
  static void advance(vl_tick t) { g_fake_now += t; }
  std::vector<std::string> fps_lines() {
    std::vector<std::string> out;
    for (auto& t : log_.texts()) {
      if (t.find("fps") != std::string::npos && t.find("FPS counter") == std::string::npos) {
        out.push_back(t);
      }
    }
    return out;
  }

  testing::log_capture log_;
  vl_fps_counter counter_;
};

TEST_F(FpsCounterTest, CountsRenderedAndSkippedFramesPerInterval) {
  ASSERT_TRUE(vl_fps_counter_start(&counter_));
  for (int i = 0; i < 60; ++i) {
    vl_fps_counter_add_rendered_frame(&counter_);
    advance(VL_TICK_FROM_MS(16));
  }
  advance(VL_TICK_FROM_MS(50));  // 1.01 s: the interval has ended
  vl_fps_counter_add_rendered_frame(&counter_);
  for (int i = 0; i < 59; ++i) {
    vl_fps_counter_add_rendered_frame(&counter_);
  }
  vl_fps_counter_add_skipped_frame(&counter_);
  vl_fps_counter_add_skipped_frame(&counter_);
  advance(VL_TICK_FROM_SEC(1));
  vl_fps_counter_add_skipped_frame(&counter_);
  auto lines = fps_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "60 fps");
  EXPECT_EQ(lines[1], "60 fps (+2 frames skipped)");
  // The frame that closed the interval opened the next one.
  EXPECT_EQ(counter_.nr_skipped, 1u);
  EXPECT_EQ(counter_.nr_rendered, 0u);
}

TEST_F(FpsCounterTest, ALateIntervalEndMovesForwardByWholeSeconds) {
  ASSERT_TRUE(vl_fps_counter_start(&counter_));
  vl_tick first_end = counter_.next_timestamp;
  EXPECT_EQ(first_end, g_fake_now + VL_TICK_FROM_SEC(1));
  advance(VL_TICK_FROM_MS(4500));  // the end found 3.5 s late
  vl_fps_counter_add_rendered_frame(&counter_);
  EXPECT_EQ(counter_.next_timestamp, first_end + VL_TICK_FROM_SEC(4));
  EXPECT_EQ(counter_.nr_rendered, 1u);
}

TEST_F(FpsCounterTest, FramesAreIgnoredWhileStopped) {
  vl_fps_counter_add_rendered_frame(&counter_);
  EXPECT_EQ(counter_.nr_rendered, 0u);
  ASSERT_TRUE(vl_fps_counter_start(&counter_));
  EXPECT_TRUE(vl_fps_counter_is_started(&counter_));
  vl_fps_counter_add_rendered_frame(&counter_);
  vl_fps_counter_stop(&counter_);
  EXPECT_FALSE(vl_fps_counter_is_started(&counter_));
  vl_fps_counter_add_rendered_frame(&counter_);
  EXPECT_EQ(counter_.nr_rendered, 1u);
  auto texts = log_.texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "FPS counter started"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "FPS counter stopped"), texts.end());
}

TEST_F(FpsCounterTest, RestartingKeepsTheSameThread) {
  ASSERT_TRUE(vl_fps_counter_start(&counter_));
  SDL_Thread* first = counter_.thread.thread;
  vl_fps_counter_stop(&counter_);
  ASSERT_TRUE(vl_fps_counter_start(&counter_));
  EXPECT_EQ(counter_.thread.thread, first);
  // A restart opens a fresh interval.
  EXPECT_EQ(counter_.nr_rendered, 0u);
}

TEST(FpsCounterRealClock, TheThreadPrintsZeroOncePerSecondWithoutFrames) {
  testing::log_capture log;
  vl_fps_counter counter;
  ASSERT_TRUE(vl_fps_counter_init(&counter));
  ASSERT_TRUE(vl_fps_counter_start(&counter));
  // Two full intervals, with room to spare.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::size_t zero_lines = 0;
  while (zero_lines < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto texts = log.texts();
    zero_lines = static_cast<std::size_t>(std::count(texts.begin(), texts.end(), "0 fps"));
  }
  vl_tick started = counter.next_timestamp;
  vl_fps_counter_interrupt(&counter);
  vl_fps_counter_join(&counter);
  vl_fps_counter_destroy(&counter);
  EXPECT_EQ(zero_lines, 2u);
  EXPECT_GT(started, 0);
}

}  // namespace
}  // namespace kxmirror
