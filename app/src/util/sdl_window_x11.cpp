#include "util/sdl_window_x11.h"

#define SDL_VIDEO_DRIVER_X11 1
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kxmirror {

namespace {

// The hints take a ratio as two integers.
void to_fraction(float ratio, int* num, int* den) {
  constexpr int DEN = 10000;
  *num = static_cast<int>(ratio * DEN + 0.5f);
  *den = DEN;
}

}  // namespace

bool vl_sdl_x11_set_aspect_hints(SDL_Window* window, float min_aspect, float max_aspect) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
    return false;
  }
  Display* display = info.info.x11.display;
  Window xwindow = info.info.x11.window;
  XSizeHints* hints = XAllocSizeHints();
  if (!hints) {
    SDL_OutOfMemory();
    return false;
  }
  long supplied = 0;
  XGetWMNormalHints(display, xwindow, hints, &supplied);
  hints->flags |= PAspect;
  to_fraction(min_aspect, &hints->min_aspect.x, &hints->min_aspect.y);
  to_fraction(max_aspect, &hints->max_aspect.x, &hints->max_aspect.y);
  XSetWMNormalHints(display, xwindow, hints);
  XFree(hints);
  XFlush(display);
  return true;
}

}  // namespace kxmirror
