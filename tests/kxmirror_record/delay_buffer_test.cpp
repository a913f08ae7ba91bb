// The clock and the video delay buffer, with a recording screen in place of the real one.

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include "media/clock.h"
#include "media/delay_buffer.h"

namespace {

using namespace kxmirror;
using steady = std::chrono::steady_clock;

TEST(Clock, FirstObservationSetsTheOffsetAndLaterOnesWeighLess) {
  vl_clock clock;
  vl_clock_init(&clock);
  vl_clock_update(&clock, 5000, 4000);
  EXPECT_EQ(clock.offset, 1000);
  vl_clock_update(&clock, 7000, 5000);
  EXPECT_EQ(clock.offset, 1968);  // (1000 * 1 + 2000 * 31) / 32
  EXPECT_EQ(vl_clock_to_system_time(&clock, 10), 1978);
}

TEST(Clock, FromThe32ndUpdateOnANewObservationWeighsOne32nd) {
  vl_clock clock;
  vl_clock_init(&clock);
  for (int i = 0; i < 40; ++i) {
    vl_clock_update(&clock, 3200, 0);
  }
  EXPECT_EQ(clock.range, 32u);
  EXPECT_EQ(clock.offset, 3200);
  vl_clock_update(&clock, 0, 0);
  EXPECT_EQ(clock.offset, 3100);  // 3200 * 31 / 32
  vl_clock_update(&clock, -3200, 0);
  EXPECT_EQ(clock.offset, (3100 * 31 - 3200) / 32);  // truncates toward zero
}

// What reached the screen: frames by pts, session records as -1 - width.
struct screen_sink : vl_frame_sink {
  screen_sink() {
    ops_storage.open = [](vl_frame_sink*, const AVCodecContext*, const vl_stream_session*) { return true; };
    ops_storage.close = [](vl_frame_sink* s) { static_cast<screen_sink*>(s)->closed = true; };
    ops_storage.push = [](vl_frame_sink* s, const AVFrame* frame) {
      auto* self = static_cast<screen_sink*>(s);
      std::lock_guard lock(self->mutex);
      self->items.push_back(frame->pts);
      self->times.push_back(steady::now());
      return !self->refuse;
    };
    ops_storage.push_session = [](vl_frame_sink* s, const vl_stream_session* session) {
      auto* self = static_cast<screen_sink*>(s);
      std::lock_guard lock(self->mutex);
      self->items.push_back(-1 - static_cast<std::int64_t>(session->width));
      self->times.push_back(steady::now());
      return true;
    };
    ops = &ops_storage;
  }
  std::vector<std::int64_t> snapshot() {
    std::lock_guard lock(mutex);
    return items;
  }
  // Waits (bounded) until count items arrived.
  bool wait_for(std::size_t count, std::chrono::milliseconds bound = std::chrono::milliseconds(5000)) {
    auto until = steady::now() + bound;
    while (steady::now() < until) {
      if (snapshot().size() >= count) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  vl_frame_sink_ops ops_storage{};
  std::mutex mutex;
  std::vector<std::int64_t> items;
  std::vector<steady::time_point> times;
  bool refuse = false;
  bool closed = false;
};

struct video_frame {
  explicit video_frame(std::int64_t pts) : frame(av_frame_alloc()) {
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 16;
    frame->height = 16;
    if (av_frame_get_buffer(frame, 0) < 0) {
      ADD_FAILURE() << "no frame buffer";
    }
    frame->pts = pts;
  }
  ~video_frame() { av_frame_free(&frame); }
  AVFrame* frame;
};

// A tick the test sets.
std::atomic<vl_tick> fixed_now{0};
vl_tick fixed_tick(void*) { return fixed_now.load(); }

class DelayBuffer : public ::testing::Test {
 protected:
  void open(vl_tick delay, bool fixed_clock) {
    vl_delay_buffer_init(&buffer, delay, true);
    if (fixed_clock) {
      vl_delay_buffer_set_tick(&buffer, fixed_tick, nullptr);
    }
    vl_frame_source_add_sink(&buffer.frame_source, &screen);
    ASSERT_TRUE(buffer.ops->open(&buffer, nullptr, nullptr));
    opened = true;
  }
  void TearDown() override {
    if (opened) {
      buffer.ops->close(&buffer);
    }
  }
  bool push(std::int64_t pts) {
    video_frame f(pts);
    return buffer.ops->push(&buffer, f.frame);
  }
  double ms_between(std::size_t a, steady::time_point from) {
    std::lock_guard lock(screen.mutex);
    return std::chrono::duration<double, std::milli>(screen.times.at(a) - from).count();
  }

  vl_delay_buffer buffer;
  screen_sink screen;
  bool opened = false;
};

TEST_F(DelayBuffer, FirstFrameGoesAtOnceAndTheSecondAtItsTimePlusTheDelay) {
  fixed_now = VL_TICK_FROM_SEC(100);
  open(VL_TICK_FROM_MS(300), true);
  auto start = steady::now();
  ASSERT_TRUE(push(VL_TICK_FROM_SEC(100)));
  EXPECT_EQ(screen.snapshot(), std::vector<std::int64_t>{VL_TICK_FROM_SEC(100)}) << "the first frame waited";
  // Same device time, same local time: due 300 ms from now.
  ASSERT_TRUE(push(VL_TICK_FROM_SEC(100) + 1));
  ASSERT_TRUE(screen.wait_for(2));
  double waited = ms_between(1, start);
  EXPECT_GE(waited, 295);
  EXPECT_LT(waited, 2000);
}

TEST_F(DelayBuffer, AFrameWhoseTimeHasPassedGoesAtOnce) {
  fixed_now = VL_TICK_FROM_SEC(100);
  open(VL_TICK_FROM_SEC(1), true);
  ASSERT_TRUE(push(VL_TICK_FROM_SEC(100)));
  auto start = steady::now();
  // Far behind: offset (0 + 100 s * 31) / 32 = 96.875 s, so due at 97.875 s, before now.
  ASSERT_TRUE(push(0));
  ASSERT_TRUE(screen.wait_for(2));
  EXPECT_LT(ms_between(1, start), 500) << "waited for a time already past";
}

TEST_F(DelayBuffer, SessionRecordKeepsItsPlaceBetweenFrames) {
  fixed_now = VL_TICK_FROM_SEC(100);
  open(VL_TICK_FROM_MS(100), true);
  ASSERT_TRUE(push(1));
  ASSERT_TRUE(push(2));
  vl_stream_session session{640, 480, false};
  ASSERT_TRUE(buffer.ops->push_session(&buffer, &session));
  ASSERT_TRUE(push(3));
  ASSERT_TRUE(screen.wait_for(4));
  EXPECT_EQ(screen.snapshot(), (std::vector<std::int64_t>{1, 2, -641, 3}));
}

TEST_F(DelayBuffer, CloseWhileWaitingDropsEveryQueuedFrame) {
  fixed_now = VL_TICK_FROM_SEC(100);
  open(VL_TICK_FROM_SEC(30), true);
  ASSERT_TRUE(push(VL_TICK_FROM_SEC(100)));
  ASSERT_TRUE(push(VL_TICK_FROM_SEC(100) + 1));
  ASSERT_TRUE(push(VL_TICK_FROM_SEC(100) + 2));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the thread now waits
  auto start = steady::now();
  buffer.ops->close(&buffer);
  opened = false;
  EXPECT_LT(std::chrono::duration<double>(steady::now() - start).count(), 5.0) << "close waited for the frame";
  EXPECT_EQ(screen.snapshot(), std::vector<std::int64_t>{VL_TICK_FROM_SEC(100)});
  EXPECT_TRUE(screen.closed);
}

TEST_F(DelayBuffer, ARefusedFrameStopsTheBufferForGood) {
  fixed_now = VL_TICK_FROM_SEC(100);
  open(VL_TICK_FROM_MS(10), true);
  ASSERT_TRUE(push(1));
  screen.refuse = true;
  ASSERT_TRUE(push(2));
  ASSERT_TRUE(screen.wait_for(2));
  auto until = steady::now() + std::chrono::seconds(5);
  bool refused = false;
  while (!refused && steady::now() < until) {
    refused = !push(3);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(refused) << "pushes still accepted after the screen refused a frame";
  vl_stream_session session{1, 1, false};
  EXPECT_FALSE(buffer.ops->push_session(&buffer, &session));
}

// Frames at the device's pace on the real clock: each is shown the delay after its due time
// (never earlier, however late the push came; the clock only moves targets later).
TEST_F(DelayBuffer, FramesAtTheirPaceAreEachDelayedByAboutTheDelay) {
  open(VL_TICK_FROM_MS(200), false);
  auto start = steady::now();
  auto due = [&](int i) { return start + std::chrono::milliseconds(40 * i); };
  for (int i = 0; i < 6; ++i) {
    std::this_thread::sleep_until(due(i));
    ASSERT_TRUE(push(VL_TICK_FROM_MS(40 * i)));
  }
  ASSERT_TRUE(screen.wait_for(6));
  EXPECT_LT(ms_between(0, due(0)), 100) << "the first frame waited";
  for (int i = 1; i < 6; ++i) {
    double delay = ms_between(static_cast<std::size_t>(i), due(i));
    EXPECT_GE(delay, 190) << "frame " << i << " came early";
    EXPECT_LT(delay, 1500) << "frame " << i;  // wide: the machine is shared
  }
}

}  // namespace
