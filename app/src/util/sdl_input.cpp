#include "util/sdl_input.h"

#include <SDL2/SDL.h>

namespace kxmirror {

std::uint32_t vl_sdl_event_keycode(const SDL_Event* event) { return static_cast<std::uint32_t>(event->key.keysym.sym); }

bool vl_sdl_set_window_relative_mouse_mode(SDL_Window*, bool enabled) {
  return SDL_SetRelativeMouseMode(enabled ? SDL_TRUE : SDL_FALSE) == 0;
}

bool vl_sdl_get_window_relative_mouse_mode(SDL_Window*) { return SDL_GetRelativeMouseMode() == SDL_TRUE; }

}  // namespace kxmirror
