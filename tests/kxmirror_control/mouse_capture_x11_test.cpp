// The pointer capture on a real X window (run under xvfb-run): lone shortcut-modifier taps
// toggle it, a click grabs the pointer, and what is consumed while the pointer is free.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "input/mouse_capture.h"

namespace {

using namespace kxmirror;

struct step {
  Uint32 type;
  SDL_Keycode key;  // key events only
  bool consumed;
};

SDL_Event make(const step& s) {
  SDL_Event e{};
  e.type = s.type;
  if (s.type == SDL_KEYDOWN || s.type == SDL_KEYUP) {
    e.key.keysym.sym = s.key;
  }
  if (s.type == SDL_WINDOWEVENT) {
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  }
  return e;
}

struct capture_case {
  const char* name;
  bool start_active;
  std::vector<step> steps;
  bool end_active;
};

const capture_case CASES[] = {
    {"lone left Alt toggles the capture on",
     false,
     {{SDL_KEYDOWN, SDLK_LALT, true}, {SDL_KEYUP, SDLK_LALT, true}},
     true},
    {"lone left GUI toggles the capture off",
     true,
     {{SDL_KEYDOWN, SDLK_LGUI, true}, {SDL_KEYUP, SDLK_LGUI, true}},
     false},
    {"left Alt with left GUI toggles nothing",
     false,
     {{SDL_KEYDOWN, SDLK_LALT, true},
      {SDL_KEYDOWN, SDLK_LGUI, true},
      {SDL_KEYUP, SDLK_LGUI, true},
      {SDL_KEYUP, SDLK_LALT, true}},
     false},
    {"Alt then a letter toggles nothing and the letter passes",
     false,
     {{SDL_KEYDOWN, SDLK_LALT, true},
      {SDL_KEYDOWN, SDLK_h, false},
      {SDL_KEYUP, SDLK_h, false},
      {SDL_KEYUP, SDLK_LALT, true}},
     false},
    {"right Ctrl is no capture key for lalt and lsuper",
     false,
     {{SDL_KEYDOWN, SDLK_RCTRL, false}, {SDL_KEYUP, SDLK_RCTRL, false}},
     false},
    {"a click into the free pointer grabs it, then motion passes",
     false,
     {{SDL_MOUSEBUTTONDOWN, 0, true}, {SDL_MOUSEBUTTONUP, 0, true}, {SDL_MOUSEMOTION, 0, false}},
     true},
    {"motion and wheel of a free pointer are consumed",
     false,
     {{SDL_MOUSEMOTION, 0, true}, {SDL_MOUSEWHEEL, 0, true}},
     false},
    {"a grabbed pointer passes its buttons on",
     true,
     {{SDL_MOUSEBUTTONDOWN, 0, false}, {SDL_MOUSEBUTTONUP, 0, false}, {SDL_MOUSEWHEEL, 0, false}},
     true},
    {"fingers are always consumed",
     true,
     {{SDL_FINGERDOWN, 0, true}, {SDL_FINGERMOTION, 0, true}, {SDL_FINGERUP, 0, true}},
     true},
    {"losing the focus releases the pointer", true, {{SDL_WINDOWEVENT, 0, true}}, false},
};

TEST(MouseCaptureX11, EventsConsumedAndCaptureState) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  setenv("SDL_VIDEODRIVER", "x11", 1);
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("capture", 0, 0, 320, 240, SDL_WINDOW_SHOWN);
  ASSERT_NE(window, nullptr) << SDL_GetError();

  constexpr std::uint8_t LALT_LSUPER = 4 | 16;
  for (const capture_case& c : CASES) {
    SCOPED_TRACE(c.name);
    vl_mouse_capture mc;
    vl_mouse_capture_init(&mc, window, LALT_LSUPER);
    vl_mouse_capture_set_active(&mc, c.start_active);
    ASSERT_EQ(vl_mouse_capture_is_active(&mc), c.start_active);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SDL_Event e = make(c.steps[i]);
      EXPECT_EQ(vl_mouse_capture_handle_event(&mc, &e), c.steps[i].consumed) << "step " << i;
    }
    EXPECT_EQ(vl_mouse_capture_is_active(&mc), c.end_active);
  }
  SDL_SetRelativeMouseMode(SDL_FALSE);
  SDL_DestroyWindow(window);
  SDL_Quit();
}

TEST(MouseCapture, ShortcutModsBecomeTheLibrarysModifierBits) {
  EXPECT_EQ(vl_shortcut_mods_to_sdl(1 | 2 | 4 | 8 | 16 | 32), 0x0FC0);
  EXPECT_EQ(vl_shortcut_mods_to_sdl(4 | 16), 0x0100 | 0x0400);
  EXPECT_TRUE(vl_is_shortcut_key(0x0100, SDLK_LALT));
  EXPECT_FALSE(vl_is_shortcut_key(0x0100, SDLK_RALT));
}

}  // namespace
