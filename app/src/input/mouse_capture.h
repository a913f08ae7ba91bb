#pragma once
// Pointer capture for the mice that send relative motion: a click into the window grabs the
// pointer, tapping a shortcut modifier key alone toggles the grab, and pointer events are kept
// from the input manager while the pointer is free.

#include <cstdint>

struct SDL_Window;
union SDL_Event;

namespace kxmirror {

struct vl_mouse_capture {
  SDL_Window* window = nullptr;
  std::uint16_t sdl_shortcut_mods = 0;
  // The keycode of a shortcut modifier key pressed alone, 0 for none.
  std::uint32_t capture_key_pressed = 0;
};

// The window library's modifier bits for the shortcut modifier set (lctrl 1, rctrl 2, lalt 4,
// ralt 8, lsuper 16, rsuper 32).
std::uint16_t vl_shortcut_mods_to_sdl(std::uint8_t shortcut_mods);
// True when keycode is the key of one of the modifiers in sdl_shortcut_mods.
bool vl_is_shortcut_key(std::uint16_t sdl_shortcut_mods, std::uint32_t keycode);

void vl_mouse_capture_init(vl_mouse_capture* mc, SDL_Window* window, std::uint8_t shortcut_mods);
// True when the event is consumed.
bool vl_mouse_capture_handle_event(vl_mouse_capture* mc, const SDL_Event* event);
void vl_mouse_capture_set_active(vl_mouse_capture* mc, bool capture);
bool vl_mouse_capture_is_active(vl_mouse_capture* mc);
void vl_mouse_capture_toggle(vl_mouse_capture* mc);

}  // namespace kxmirror
