// A window here is never an X11 window: the window adapter keeps the aspect ratio itself.

#include "util/sdl_window_x11.h"

namespace kxmirror {

bool vl_sdl_x11_set_aspect_hints(SDL_Window* /*window*/, float /*min_aspect*/, float /*max_aspect*/) { return false; }

}  // namespace kxmirror
