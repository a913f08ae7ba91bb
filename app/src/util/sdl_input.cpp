#include "util/sdl_input.h"

#include <SDL2/SDL.h>

namespace kxmirror {

std::uint32_t vl_sdl_event_keycode(const SDL_Event* event) { return static_cast<std::uint32_t>(event->key.keysym.sym); }

vl_sdl_key vl_sdl_event_key(const SDL_Event* event) {
  return {static_cast<std::uint32_t>(event->key.keysym.sym), static_cast<std::uint32_t>(event->key.keysym.scancode),
          static_cast<std::uint16_t>(event->key.keysym.mod), event->key.repeat != 0};
}

const char* vl_sdl_event_text(const SDL_Event* event) { return event->text.text; }

vl_sdl_mouse vl_sdl_event_mouse(const SDL_Event* event) {
  vl_sdl_mouse m{};
  switch (event->type) {
    case SDL_MOUSEMOTION:
      m.which = event->motion.which;
      m.x = static_cast<float>(event->motion.x);
      m.y = static_cast<float>(event->motion.y);
      m.xrel = static_cast<float>(event->motion.xrel);
      m.yrel = static_cast<float>(event->motion.yrel);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      m.which = event->button.which;
      m.button = event->button.button;
      m.clicks = event->button.clicks;
      m.x = static_cast<float>(event->button.x);
      m.y = static_cast<float>(event->button.y);
      break;
    case SDL_MOUSEWHEEL:
      m.which = event->wheel.which;
      m.wheel_x = event->wheel.preciseX;
      m.wheel_y = event->wheel.preciseY;
      break;
    default:
      break;
  }
  return m;
}

vl_sdl_finger vl_sdl_event_finger(const SDL_Event* event) {
  return {static_cast<std::uint64_t>(event->tfinger.fingerId), event->tfinger.x, event->tfinger.y,
          event->tfinger.pressure};
}

const char* vl_sdl_event_drop_file(const SDL_Event* event) { return event->drop.file; }
void vl_sdl_free_drop(const SDL_Event* event) { SDL_free(event->drop.file); }

std::uint16_t vl_sdl_get_mod_state() { return static_cast<std::uint16_t>(SDL_GetModState()); }

void vl_sdl_get_mouse_state(float* x, float* y) {
  int ix = 0;
  int iy = 0;
  SDL_GetMouseState(&ix, &iy);
  *x = static_cast<float>(ix);
  *y = static_cast<float>(iy);
}

bool vl_sdl_set_window_relative_mouse_mode(SDL_Window*, bool enabled) {
  return SDL_SetRelativeMouseMode(enabled ? SDL_TRUE : SDL_FALSE) == 0;
}

bool vl_sdl_get_window_relative_mouse_mode(SDL_Window*) { return SDL_GetRelativeMouseMode() == SDL_TRUE; }

}  // namespace kxmirror
