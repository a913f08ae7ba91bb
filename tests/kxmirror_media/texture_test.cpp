// The texture's choices: the OpenGL version test, the colour space table, the renderer check,
// and the hints as the library reads them back.

#include <algorithm>
#include <cstdlib>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include "support/log_capture.h"
#include "texture.h"
#include "util/sdl.h"

namespace {

using namespace kxmirror;

struct version_case {
  const char* name;
  const char* text;
  bool es;
  int major, minor;
  bool trilinear;  // at least OpenGL 3.0 or OpenGL ES 2.0
};

class OpenGlVersion : public ::testing::TestWithParam<version_case> {};

TEST_P(OpenGlVersion, IsParsedAndCompared) {
  const version_case& c = GetParam();
  vl_opengl gl;
  vl_opengl_parse_version(&gl, c.text);
  EXPECT_EQ(gl.is_opengles, c.es);
  EXPECT_EQ(gl.version_major, c.major);
  EXPECT_EQ(gl.version_minor, c.minor);
  EXPECT_EQ(vl_opengl_version_at_least(&gl, 3, 0, 2, 0), c.trilinear);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenGlVersion,
    ::testing::Values(version_case{"EsThreeOnePassesTheEsTest", "OpenGL ES 3.1 Mesa 22.3.6", true, 3, 1, true},
                      version_case{"EsTwoZeroIsEnough", "OpenGL ES 2.0", true, 2, 0, true},
                      version_case{"DesktopTwoOneFailsTheDesktopTest", "2.1 Mesa 22.3.6", false, 2, 1, false},
                      version_case{"DesktopFourFivePasses", "4.5 (Compatibility Profile) Mesa 22.3.6", false, 4, 5,
                                   true},
                      version_case{"UnparsableCountsAsZero", "garbage", false, 0, 0, false},
                      version_case{"EmptyCountsAsZero", "", false, 0, 0, false}),
    [](const ::testing::TestParamInfo<version_case>& p) { return std::string(p.param.name); });

struct colorspace_case {
  const char* name;
  int av_colorspace;
  int av_range;
  vl_sdl_colorspace requested;
  vl_sdl_yuv_mode applied;  // what SDL2 can do of it
};

class TextureColorspace : public ::testing::TestWithParam<colorspace_case> {};

TEST_P(TextureColorspace, RequestedAndApplied) {
  const colorspace_case& c = GetParam();
  vl_sdl_colorspace requested = vl_texture_colorspace(c.av_colorspace, c.av_range);
  EXPECT_EQ(requested, c.requested);
  EXPECT_EQ(vl_sdl_yuv_mode_for(requested), c.applied);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextureColorspace,
    ::testing::Values(colorspace_case{"Bt709Limited", AVCOL_SPC_BT709, AVCOL_RANGE_MPEG,
                                      VL_SDL_COLORSPACE_BT709_LIMITED, VL_SDL_YUV_MODE_BT709},
                      colorspace_case{"Bt709Full", AVCOL_SPC_BT709, AVCOL_RANGE_JPEG, VL_SDL_COLORSPACE_BT709_FULL,
                                      VL_SDL_YUV_MODE_JPEG},
                      colorspace_case{"RgbIsBt709", AVCOL_SPC_RGB, AVCOL_RANGE_MPEG, VL_SDL_COLORSPACE_BT709_LIMITED,
                                      VL_SDL_YUV_MODE_BT709},
                      colorspace_case{"Smpte170mLimitedIsBt601", AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG,
                                      VL_SDL_COLORSPACE_BT601_LIMITED, VL_SDL_YUV_MODE_BT601},
                      colorspace_case{"Bt470bgFull", AVCOL_SPC_BT470BG, AVCOL_RANGE_JPEG, VL_SDL_COLORSPACE_BT601_FULL,
                                      VL_SDL_YUV_MODE_JPEG},
                      colorspace_case{"Bt2020LimitedFallsBackToBt709", AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_MPEG,
                                      VL_SDL_COLORSPACE_BT2020_LIMITED, VL_SDL_YUV_MODE_BT709},
                      colorspace_case{"Bt2020FullIsJpeg", AVCOL_SPC_BT2020_CL, AVCOL_RANGE_JPEG,
                                      VL_SDL_COLORSPACE_BT2020_FULL, VL_SDL_YUV_MODE_JPEG},
                      colorspace_case{"UnspecifiedIsJpeg", AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED,
                                      VL_SDL_COLORSPACE_JPEG, VL_SDL_YUV_MODE_JPEG}),
    [](const ::testing::TestParamInfo<colorspace_case>& p) { return std::string(p.param.name); });

// A window and renderer on the given video driver.
struct window_fixture {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  bool ok = false;

  explicit window_fixture(const char* driver, bool opengl) {
    setenv("SDL_VIDEODRIVER", driver, 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO)) {
      return;
    }
    window = SDL_CreateWindow("t", 0, 0, 64, 64, SDL_WINDOW_HIDDEN | (opengl ? SDL_WINDOW_OPENGL : 0));
    renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    ok = renderer != nullptr;
  }
  ~window_fixture() {
    if (renderer) {
      SDL_DestroyRenderer(renderer);
    }
    if (window) {
      SDL_DestroyWindow(window);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    unsetenv("SDL_RENDER_DRIVER");
  }
};

TEST(Texture, SoftwareRendererMakesNoOpenGlCallAndNoMipmaps) {
  window_fixture w("dummy", false);
  ASSERT_TRUE(w.ok) << SDL_GetError();
  kxmirror::testing::log_capture logs;
  vl_texture t;
  EXPECT_TRUE(vl_texture_init(&t, w.renderer, true));
  EXPECT_FALSE(t.mipmaps);
  EXPECT_EQ(t.gl.GetString, nullptr) << "the OpenGL functions were resolved";
  EXPECT_EQ(logs.texts(),
            (std::vector<std::string>{"Renderer: software", "Trilinear filtering disabled (not an OpenGL renderer)"}));
  vl_texture_destroy(&t);
}

TEST(Texture, AnIconShownForcesANewVideoTexture) {
  window_fixture w("dummy", false);
  ASSERT_TRUE(w.ok) << SDL_GetError();
  vl_texture t;
  vl_texture_init(&t, w.renderer, false);
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, 64, 48, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_TRUE(vl_texture_set_from_surface(&t, icon));
  EXPECT_TRUE(t.from_surface);
  AVFrame* f = av_frame_alloc();
  f->format = AV_PIX_FMT_YUV420P;
  f->width = 64;
  f->height = 48;
  av_frame_get_buffer(f, 0);
  kxmirror::testing::log_capture logs;
  EXPECT_TRUE(vl_texture_set_from_frame(&t, f));
  EXPECT_FALSE(t.from_surface);
  EXPECT_EQ(logs.texts(), (std::vector<std::string>{"Texture: 64x48"}));
  av_frame_free(&f);
  SDL_FreeSurface(icon);
  vl_texture_destroy(&t);
}

TEST(Hints, AreSetAsTheLibraryReadsThem) {
  vl_sdl_set_hints("software", false);
  EXPECT_STREQ(SDL_GetHint("SDL_RENDER_DRIVER"), "software");
  EXPECT_STREQ(SDL_GetHint("SDL_APP_NAME"), "vistrel");
  EXPECT_STREQ(SDL_GetHint("SDL_MOUSE_FOCUS_CLICKTHROUGH"), "1");
  EXPECT_STREQ(SDL_GetHint("SDL_TOUCH_MOUSE_EVENTS"), "0");
  EXPECT_STREQ(SDL_GetHint("SDL_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR"), "0");
  EXPECT_STREQ(SDL_GetHint("SDL_VIDEO_MINIMIZE_ON_FOCUS_LOSS"), "0");
  EXPECT_STREQ(SDL_GetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS"), "1");
  EXPECT_STREQ(SDL_GetHint("SDL_VIDEO_ALLOW_SCREENSAVER"), "1");
  SDL_ResetHints();
  vl_sdl_set_hints(nullptr, true);
  EXPECT_EQ(SDL_GetHint("SDL_RENDER_DRIVER"), nullptr) << "no driver given, none set";
  EXPECT_EQ(SDL_GetHint("SDL_VIDEO_ALLOW_SCREENSAVER"), nullptr);
  SDL_ResetHints();
}

}  // namespace
