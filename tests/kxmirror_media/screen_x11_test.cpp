// The screen in an X window managed by openbox (run under xvfb-run): content-size changes wait
// while the window is maximized, fullscreen switches are reported both ways.

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "events.h"
#include "screen.h"
#include "support/log_capture.h"
#include "util/sdl.h"
#include "util/sdl_window.h"

extern char** environ;

namespace {

using namespace kxmirror;

constexpr int WAIT_MS = 5000;

AVFrame* grey_frame(int width, int height) {
  AVFrame* f = av_frame_alloc();
  f->format = AV_PIX_FMT_YUV420P;
  f->width = width;
  f->height = height;
  av_frame_get_buffer(f, 0);
  std::memset(f->data[0], 128, static_cast<std::size_t>(f->linesize[0] * height));
  std::memset(f->data[1], 128, static_cast<std::size_t>(f->linesize[1] * height / 2));
  std::memset(f->data[2], 128, static_cast<std::size_t>(f->linesize[2] * height / 2));
  return f;
}

class ScreenX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    const char* argv[] = {"openbox", nullptr};
    ASSERT_EQ(posix_spawnp(&wm_, "openbox", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_TRUE(vl_sdl_init_events());
    ASSERT_TRUE(vl_sdl_init_video()) << vl_sdl_get_error();
    SDL_Delay(500);  // openbox takes the screen
    vl_screen_params params;
    params.window_aspect_ratio_lock = true;
    ASSERT_TRUE(vl_screen_init(&screen_, params));
    initialized_ = true;
    AVCodecContext* ctx = avcodec_alloc_context3(nullptr);
    ctx->width = 640;
    ctx->height = 360;
    vl_stream_session session{640, 360, false};
    ASSERT_TRUE(screen_.ops->open(&screen_, ctx, &session));
    avcodec_free_context(&ctx);
    push(640, 360);
    ASSERT_TRUE(pump_until([&] { return screen_.window_shown && screen_.tex.texture; }));
  }

  void TearDown() override {
    if (initialized_) {
      vl_screen_interrupt(&screen_);
      vl_screen_join(&screen_);
      vl_screen_destroy(&screen_);
    }
    vl_sdl_quit_video();
    vl_sdl_quit_events();
    if (wm_ > 0) {
      kill(wm_, SIGTERM);
      waitpid(wm_, nullptr, 0);
    }
  }

  void push(int width, int height) {
    AVFrame* f = grey_frame(width, height);
    EXPECT_TRUE(screen_.ops->push(&screen_, f));
    av_frame_free(&f);
  }

  // Handles events as the session would until done() holds; false after WAIT_MS.
  template <typename F>
  bool pump_until(F done) {
    Uint32 deadline = SDL_GetTicks() + WAIT_MS;
    while (!done()) {
      int left = static_cast<int>(deadline - SDL_GetTicks());
      if (left <= 0) {
        return false;
      }
      vl_sdl_event_buffer event;
      if (vl_sdl_wait_event_timeout(event.get(), std::min(left, 100))) {
        vl_screen_handle_event(&screen_, event.get());
      }
    }
    return true;
  }

  // Lets the queued events of a moment be handled.
  void settle(int ms) {
    Uint32 until = SDL_GetTicks() + static_cast<Uint32>(ms);
    pump_until([&] { return static_cast<int>(until - SDL_GetTicks()) <= 0; });
  }

  std::uint64_t flags() { return vl_sdl_get_window_flags(screen_.window); }

  vl_size size() {
    vl_size s;
    vl_sdl_get_window_size(screen_.window, &s.width, &s.height);
    return s;
  }

  pid_t wm_ = -1;
  vl_screen screen_;
  bool initialized_ = false;
};

TEST_F(ScreenX11, ContentChangeWhileMaximizedWaitsForTheRestore) {
  vl_size before = size();
  ASSERT_GT(before.width, before.height) << "a landscape window for landscape content";
  SDL_MaximizeWindow(screen_.window);
  ASSERT_TRUE(pump_until([&] { return (flags() & VL_SDL_WINDOW_MAXIMIZED) != 0; })) << "openbox did not maximize";
  settle(300);
  vl_size maximized = size();

  push(360, 640);  // the device turned to portrait
  settle(500);
  EXPECT_EQ(size(), maximized) << "a maximized window is not resized";
  EXPECT_TRUE(screen_.resize_pending);

  SDL_RestoreWindow(screen_.window);
  ASSERT_TRUE(pump_until([&] { return !screen_.resize_pending; })) << "the pending resize was never applied";
  ASSERT_TRUE(pump_until([&] { return size().height > size().width; }))
      << "after the restore the window follows the portrait content: " << size().width << "x" << size().height;
}

TEST_F(ScreenX11, FullscreenSwitchesAreReportedBothWays) {
  kxmirror::testing::log_capture logs;
  auto logged = [&](const char* line) {
    std::vector<std::string> t = logs.texts();
    return std::find(t.begin(), t.end(), line) != t.end();
  };
  vl_screen_toggle_fullscreen(&screen_);
  EXPECT_TRUE(logged("Requested fullscreen mode"));
  EXPECT_TRUE(pump_until([&] { return logged("Switched to fullscreen mode"); })) << "no enter-fullscreen event";
  vl_screen_toggle_fullscreen(&screen_);
  EXPECT_TRUE(logged("Requested windowed mode"));
  EXPECT_TRUE(pump_until([&] { return logged("Switched to windowed mode"); })) << "no leave-fullscreen event";
}

TEST_F(ScreenX11, AspectRatioLockHoldsAgainstAResize) {
  SDL_SetWindowSize(screen_.window, 900, 900);
  settle(800);
  vl_size s = size();
  ASSERT_GT(s.height, 0);
  double ratio = static_cast<double>(s.width) / s.height;
  EXPECT_NEAR(ratio, 640.0 / 360.0, 0.02) << "the window became " << s.width << "x" << s.height;
}

}  // namespace
