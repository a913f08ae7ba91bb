// The texture on an OpenGL renderer (the offscreen video driver, Mesa): trilinear filtering and
// mipmapped uploads. Its own program: Mesa's driver keeps allocations the leak checker reports,
// so this one stays out of the sanitizer run.

#include <algorithm>
#include <cstdlib>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include "support/log_capture.h"
#include "texture.h"

namespace {

using namespace kxmirror;

struct window_fixture {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  bool ok = false;

  window_fixture() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO)) {
      return;
    }
    window = SDL_CreateWindow("t", 0, 0, 64, 64, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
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
  }
};

TEST(Texture, OpenGlRendererEnablesTrilinearFilteringAndUploads) {
  SDL_SetHint("SDL_RENDER_DRIVER", "opengl");
  window_fixture w;
  ASSERT_TRUE(w.ok) << "no OpenGL renderer through the offscreen driver (Mesa): " << SDL_GetError();
  kxmirror::testing::log_capture logs;
  vl_texture t;
  vl_texture_init(&t, w.renderer, true);
  std::vector<std::string> texts = logs.texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Trilinear filtering enabled"), texts.end()) << texts[0];
  ASSERT_TRUE(t.mipmaps);

  AVFrame* f = av_frame_alloc();
  f->format = AV_PIX_FMT_YUV420P;
  f->width = 64;
  f->height = 48;
  av_frame_get_buffer(f, 0);
  EXPECT_TRUE(vl_texture_set_from_frame(&t, f));
  EXPECT_NE(t.gl_texture, 0u);
  SDL_Texture* first = t.texture;
  EXPECT_TRUE(vl_texture_set_from_frame(&t, f));
  EXPECT_EQ(t.texture, first) << "the same size reuses the texture";
  av_frame_free(&f);
  vl_texture_destroy(&t);
  SDL_SetHint("SDL_RENDER_DRIVER", "");
}

}  // namespace
