// The screen on the dummy video driver (software renderer, pixels read back): the one-frame
// hand-off, pause, and the window size at open.

#include <cstdlib>
#include <cstring>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "control/controller.h"
#include "events.h"
#include "frame_number.h"
#include "screen.h"
#include "support/log_capture.h"
#include "util/sdl.h"
#include "util/sdl_window.h"

namespace {

using namespace kxmirror;

AVFrame* numbered_frame(int width, int height, std::uint16_t number) {
  AVFrame* f = av_frame_alloc();
  f->format = AV_PIX_FMT_YUV420P;
  f->width = width;
  f->height = height;
  av_frame_get_buffer(f, 0);
  std::memset(f->data[0], 16, static_cast<std::size_t>(f->linesize[0] * height));
  std::memset(f->data[1], 128, static_cast<std::size_t>(f->linesize[1] * height / 2));
  std::memset(f->data[2], 128, static_cast<std::size_t>(f->linesize[2] * height / 2));
  fake_stream::paint_frame_number(f->data[0], f->linesize[0], width, height, number);
  return f;
}

vl_tick frozen_clock() { return 0; }

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_TRUE(vl_sdl_init_events());
    ASSERT_TRUE(vl_sdl_init_video()) << vl_sdl_get_error();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override {
    if (initialized_) {
      vl_screen_interrupt(&screen_);
      vl_screen_join(&screen_);
      vl_screen_destroy(&screen_);
    }
    vl_sdl_quit_video();
    vl_sdl_quit_events();
  }

  // A screen for video of the size, its window opened as the session would.
  void open(int width, int height, vl_screen_params params = {}) {
    params.start_fps_counter = true;
    ASSERT_TRUE(vl_screen_init(&screen_, params));
    initialized_ = true;
    screen_.fps_counter.now = frozen_clock;  // keep the counts of the first interval
    AVCodecContext* ctx = avcodec_alloc_context3(nullptr);
    ctx->width = width;
    ctx->height = height;
    vl_stream_session session{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), false};
    ASSERT_TRUE(screen_.ops->open(&screen_, ctx, &session));
    avcodec_free_context(&ctx);
    EXPECT_EQ(handle_pending(), 1) << "one VL_EVENT_OPEN_WINDOW";
  }

  // Handles the queued events; returns how many there were.
  int handle_pending() {
    SDL_PumpEvents();
    int n = 0;
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, VL_EVENT_NEW_FRAME, VL_EVENT_DISCONNECTED_TIMEOUT) == 1) {
      vl_screen_handle_event(&screen_, &event);
      ++n;
    }
    return n;
  }

  int count_queued(std::uint32_t type) {
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, type, type);
  }

  void push(int width, int height, std::uint16_t number) {
    AVFrame* f = numbered_frame(width, height, number);
    EXPECT_TRUE(screen_.ops->push(&screen_, f));
    av_frame_free(&f);
  }

  // The frame number drawn in the window, read back from the renderer; -1 when unreadable.
  int number_on_screen() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(screen_.renderer, &w, &h);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w * h * 4));
    if (SDL_RenderReadPixels(screen_.renderer, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), w * 4)) {
      return -1;
    }
    // The content rectangle in window coordinates equals pixels here (density 1).
    vl_frect r = screen_.rect;
    std::uint16_t n = 0;
    bool ok = fake_stream::read_frame_number(
        static_cast<int>(r.w), static_cast<int>(r.h),
        [&](int x, int y) {
          std::size_t at = static_cast<std::size_t>(((static_cast<int>(r.y) + y) * w + static_cast<int>(r.x) + x) * 4);
          return (pixels[at] + pixels[at + 1] + pixels[at + 2]) / 3;
        },
        &n);
    return ok ? n : -1;
  }

  vl_screen screen_;
  bool initialized_ = false;
};

TEST_F(ScreenTest, TwoFramesBeforeOnePumpShowTheSecondAndCountOneSkipped) {
  open(320, 240);
  push(320, 240, 41);
  push(320, 240, 42);
  EXPECT_EQ(count_queued(VL_EVENT_NEW_FRAME), 1);
  EXPECT_EQ(handle_pending(), 1);
  EXPECT_EQ(screen_.fps_counter.nr_skipped, 1u);
  EXPECT_EQ(screen_.fps_counter.nr_rendered, 1u);
  EXPECT_EQ(number_on_screen(), 42);
}

TEST_F(ScreenTest, PausedFramesAreKeptAndShownOnRePauseAndUnpause) {
  open(320, 240);
  push(320, 240, 1);
  handle_pending();
  ASSERT_EQ(number_on_screen(), 1);

  kxmirror::testing::log_capture logs;
  vl_screen_set_paused(&screen_, true);
  push(320, 240, 2);
  handle_pending();
  EXPECT_EQ(number_on_screen(), 1) << "nothing is drawn while paused";

  vl_screen_set_paused(&screen_, true);  // re-pause: the newest frame, still paused
  EXPECT_EQ(number_on_screen(), 2);
  EXPECT_TRUE(screen_.paused);

  push(320, 240, 3);
  handle_pending();
  EXPECT_EQ(number_on_screen(), 2);
  vl_screen_set_paused(&screen_, false);
  EXPECT_EQ(number_on_screen(), 3);
  EXPECT_FALSE(screen_.paused);
  EXPECT_EQ(logs.texts(),
            (std::vector<std::string>{"Display screen paused", "Display screen re-paused", "Display screen unpaused"}));

  push(320, 240, 4);
  handle_pending();
  EXPECT_EQ(number_on_screen(), 4) << "frames flow again";
}

TEST_F(ScreenTest, WindowWidthZeroFollowsTheContentAspectRatio) {
  vl_screen_params params;
  params.window_width = 0;
  params.window_height = 1000;
  open(1080, 2400, params);
  std::uint16_t w = 0, h = 0;
  vl_sdl_get_window_size(screen_.window, &w, &h);
  EXPECT_EQ(w, 450);
  EXPECT_EQ(h, 1000);
}

TEST_F(ScreenTest, ResizeToFitRemovesTheBandsAndKeepsTheContentCentred) {
  vl_screen_params params;
  params.window_width = 1000;
  params.window_height = 1000;
  params.window_x = 100;
  params.window_y = 50;
  open(1080, 2400, params);
  vl_screen_resize_to_fit(&screen_);
  std::uint16_t w = 0, h = 0;
  vl_sdl_get_window_size(screen_.window, &w, &h);
  std::int32_t x = 0, y = 0;
  vl_sdl_get_window_position(screen_.window, &x, &y);
  EXPECT_EQ(w, 450);
  EXPECT_EQ(h, 1000);
  EXPECT_EQ(x, 100 + 275);
  EXPECT_EQ(y, 50);

  vl_screen_resize_to_pixel_perfect(&screen_);
  vl_sdl_get_window_size(screen_.window, &w, &h);
  EXPECT_EQ(w, 1080);
  EXPECT_EQ(h, 2400);
}

// A resize the window library reports, as the window manager's would arrive.
void report_resize(int width, int height) {
  SDL_Event event;
  SDL_zero(event);
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_RESIZED;
  event.window.data1 = width;
  event.window.data2 = height;
  SDL_PushEvent(&event);
  SDL_FlushEvent(SDL_WINDOWEVENT);
}

// With the flex display the device's display follows the window: the user's resizes become
// display-resize requests, the client's own resize to the content does not.
TEST_F(ScreenTest, FlexDisplayAsksTheDeviceToFollowTheUsersResizes) {
  vl_socket sockets[2];
  ASSERT_TRUE(net_socketpair(sockets));
  static const vl_controller_callbacks cbs = {[](vl_controller*, bool, void*) {}};
  vl_controller controller;
  ASSERT_TRUE(vl_controller_init(&controller, sockets[0], &cbs, nullptr));
  vl_screen_params params;
  params.flex_display = true;
  params.controller = &controller;
  params.window_width = 400;
  params.window_height = 300;
  open(400, 300, params);

  report_resize(400, 300);
  EXPECT_EQ(controller.resize_width, 0) << "the client's own resize is not sent";
  report_resize(500, 700);
  EXPECT_EQ(controller.resize_width, 500);
  EXPECT_EQ(controller.resize_height, 700);

  // Turned a quarter, the device gets the window's size swapped.
  screen_.orientation = VL_ORIENTATION_90;
  report_resize(640, 480);
  EXPECT_EQ(controller.resize_width, 480);
  EXPECT_EQ(controller.resize_height, 640);

  vl_screen_interrupt(&screen_);
  vl_screen_join(&screen_);
  vl_screen_destroy(&screen_);
  initialized_ = false;
  vl_controller_destroy(&controller);
  net_close(sockets[0]);
  net_close(sockets[1]);
}

TEST_F(ScreenTest, InvalidVideoSizeRefusesToOpen) {
  ASSERT_TRUE(vl_screen_init(&screen_, {}));
  initialized_ = true;
  AVCodecContext* ctx = avcodec_alloc_context3(nullptr);
  ctx->width = 0;
  ctx->height = 2400;
  kxmirror::testing::log_capture logs;
  EXPECT_FALSE(screen_.ops->open(&screen_, ctx, nullptr));
  avcodec_free_context(&ctx);
  EXPECT_EQ(logs.errors(), (std::vector<std::string>{"Invalid video size: 0x2400"}));
}

}  // namespace
