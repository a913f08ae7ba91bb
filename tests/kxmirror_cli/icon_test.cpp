// Icons decoded from real PNG files (written by FFmpeg's encoder), and the disconnection timer.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include "disconnect.h"
#include "icon.h"
#include "support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "util/sdl.h"

namespace kxmirror {
namespace {

// Encodes a width x height PNG of the given format; pixel (x, y) gets a value from x and y.
bool write_png(const std::string& path, AVPixelFormat format, int width, int height) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->width = width;
  ctx->height = height;
  ctx->pix_fmt = format;
  ctx->time_base = {1, 1};
  bool ok = avcodec_open2(ctx, codec, nullptr) == 0;
  AVFrame* frame = av_frame_alloc();
  frame->format = format;
  frame->width = width;
  frame->height = height;
  ok = ok && av_frame_get_buffer(frame, 0) == 0;
  if (ok) {
    int bytes_per_row = av_image_get_linesize(format, width, 0);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < bytes_per_row; ++x) {
        frame->data[0][y * frame->linesize[0] + x] = static_cast<std::uint8_t>(x * 7 + y * 13);
      }
    }
    if (format == AV_PIX_FMT_PAL8) {
      auto* palette = reinterpret_cast<std::uint32_t*>(frame->data[1]);
      for (std::uint32_t i = 0; i < 256; ++i) {
        // alpha, red, green, blue from the high byte down
        palette[i] = (0xFFu << 24) | (i << 16) | ((255 - i) << 8) | (i / 2);
      }
    }
  }
  AVPacket* packet = av_packet_alloc();
  ok = ok && avcodec_send_frame(ctx, frame) == 0 && avcodec_receive_packet(ctx, packet) == 0;
  if (ok) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(packet->data), packet->size);
    ok = static_cast<bool>(out);
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
  return ok;
}

TEST(Icon, PackedFormatsLoadAsSurfacesOfTheMatchingFormat) {
  mykestrix::test::TempDir dir{"kxmirror-test"};
  struct format_case {
    AVPixelFormat format;
    vl_sdl_pixel_format expected;
  };
  const format_case cases[] = {
      {AV_PIX_FMT_RGB24, VL_SDL_PIXELFORMAT_RGB24},
      {AV_PIX_FMT_RGBA, VL_SDL_PIXELFORMAT_RGBA32},
  };
  for (const auto& c : cases) {
    std::string path = dir.file(std::string(av_get_pix_fmt_name(c.format)) + ".png");
    ASSERT_TRUE(write_png(path, c.format, 17, 9));
    SDL_Surface* icon = vl_icon_load_from_full_path(path.c_str());
    ASSERT_NE(icon, nullptr) << path;
    EXPECT_EQ(vl_sdl_surface_width(icon), 17);
    EXPECT_EQ(vl_sdl_surface_height(icon), 9);
    EXPECT_EQ(vl_sdl_surface_format(icon), c.expected);
    EXPECT_NE(vl_sdl_get_surface_pointer(icon, "vl_frame"), nullptr);
    vl_icon_destroy(icon);
  }
}

TEST(Icon, APalettePngLoadsAsAnIndexedSurfaceWithItsColours) {
  mykestrix::test::TempDir dir{"kxmirror-test"};
  std::string path = dir.file("pal.png");
  ASSERT_TRUE(write_png(path, AV_PIX_FMT_PAL8, 8, 8));
  SDL_Surface* icon = vl_icon_load_from_full_path(path.c_str());
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(vl_sdl_surface_format(icon), VL_SDL_PIXELFORMAT_INDEX8);
  // The encoder may keep only the entries in use; check those the pixels use.
  for (int index : {0, 7, 13, 62}) {
    std::uint8_t rgba[4];
    ASSERT_TRUE(vl_sdl_surface_palette_color(icon, index, rgba)) << index;
    EXPECT_EQ(rgba[0], index) << "red of " << index;
    EXPECT_EQ(rgba[1], 255 - index) << "green of " << index;
    EXPECT_EQ(rgba[2], index / 2) << "blue of " << index;
    EXPECT_EQ(rgba[3], 255) << "alpha of " << index;
  }
  vl_icon_destroy(icon);
}

TEST(Icon, GreyAndSixteenBitPngsAreRefused) {
  mykestrix::test::TempDir dir{"kxmirror-test"};
  for (AVPixelFormat format : {AV_PIX_FMT_GRAY8, AV_PIX_FMT_RGB48BE}) {
    std::string path = dir.file("refused.png");
    ASSERT_TRUE(write_png(path, format, 4, 4));
    testing::log_capture log;
    EXPECT_EQ(vl_icon_load_from_full_path(path.c_str()), nullptr);
    auto errors = log.errors();
    ASSERT_EQ(errors.size(), 1u);
    char expected[128];
    std::snprintf(expected, sizeof(expected), "Unsupported icon pixel format: %s (%d)", av_get_pix_fmt_name(format),
                  static_cast<int>(format));
    EXPECT_EQ(errors[0], expected);
  }
}

TEST(Icon, MissingAndBrokenFilesFailWithAMessage) {
  mykestrix::test::TempDir dir{"kxmirror-test"};
  testing::log_capture log;
  std::string missing = dir.file("missing.png");
  EXPECT_EQ(vl_icon_load_from_full_path(missing.c_str()), nullptr);
  auto errors = log.errors();
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0], "Could not open icon image: " + missing);

  std::string broken = dir.file("broken.png");
  std::ofstream(broken) << "\x89PNG\r\n\x1a\n not really";
  log.clear();
  EXPECT_EQ(vl_icon_load_from_full_path(broken.c_str()), nullptr);
  EXPECT_FALSE(log.errors().empty());
}

TEST(Icon, TheIconFolderVariableNamesWhereIconsAre) {
  mykestrix::test::TempDir dir{"kxmirror-test"};
  ASSERT_TRUE(write_png(dir.file("kxmirror.png"), AV_PIX_FMT_RGBA, 4, 4));
  setenv("KXMIRROR_ICON_DIR", dir.path().c_str(), 1);
  testing::log_capture log;
  SDL_Surface* icon = vl_icon_load("kxmirror.png");
  unsetenv("KXMIRROR_ICON_DIR");
  ASSERT_NE(icon, nullptr);
  vl_icon_destroy(icon);
  auto texts = log.texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0], "Using icon from KXMIRROR_ICON_DIR: " + dir.file("kxmirror.png"));
}

struct disconnect_probe {
  std::atomic<int> icons{0};
  std::atomic<int> timeouts{0};
};

const vl_disconnect_callbacks probe_callbacks = {
    [](vl_disconnect*, SDL_Surface* icon, void* userdata) {
      ++static_cast<disconnect_probe*>(userdata)->icons;
      vl_icon_destroy(icon);
    },
    [](vl_disconnect*, void* userdata) { ++static_cast<disconnect_probe*>(userdata)->timeouts; },
};

class DisconnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(write_png(dir_.file("disconnected.png"), AV_PIX_FMT_RGBA, 8, 8));
    setenv("KXMIRROR_ICON_DIR", dir_.path().c_str(), 1);
  }
  void TearDown() override { unsetenv("KXMIRROR_ICON_DIR"); }
  mykestrix::test::TempDir dir_{"kxmirror-test"};
};

TEST_F(DisconnectTest, LoadsTheIconThenFiresAtTheDeadline) {
  vl_disconnect d;
  disconnect_probe probe;
  vl_tick deadline = vl_tick_now() + VL_TICK_FROM_MS(100);
  ASSERT_TRUE(vl_disconnect_start(&d, deadline, &probe_callbacks, &probe));
  vl_disconnect_join(&d);
  vl_disconnect_destroy(&d);
  EXPECT_EQ(probe.icons, 1);
  EXPECT_EQ(probe.timeouts, 1);
  EXPECT_GE(vl_tick_now(), deadline);
}

TEST_F(DisconnectTest, AnInterruptionBeforeTheDeadlinePreventsTheTimeout) {
  vl_disconnect d;
  disconnect_probe probe;
  vl_tick start = vl_tick_now();
  ASSERT_TRUE(vl_disconnect_start(&d, start + VL_TICK_FROM_SEC(30), &probe_callbacks, &probe));
  vl_disconnect_interrupt(&d);
  vl_disconnect_join(&d);
  vl_disconnect_destroy(&d);
  EXPECT_EQ(probe.timeouts, 0);
  EXPECT_LT(vl_tick_now() - start, VL_TICK_FROM_SEC(10));
}

TEST_F(DisconnectTest, AMissingIconIsLoggedAndTheTimerStillRuns) {
  setenv("KXMIRROR_ICON_DIR", dir_.file("nowhere").c_str(), 1);
  testing::log_capture log;
  vl_disconnect d;
  disconnect_probe probe;
  ASSERT_TRUE(vl_disconnect_start(&d, vl_tick_now() + VL_TICK_FROM_MS(20), &probe_callbacks, &probe));
  vl_disconnect_join(&d);
  vl_disconnect_destroy(&d);
  EXPECT_EQ(probe.icons, 0);
  EXPECT_EQ(probe.timeouts, 1);
  auto errors = log.errors();
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back(), "Could not load disconnected icon");
}

}  // namespace
}  // namespace kxmirror
