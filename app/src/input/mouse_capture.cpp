#include "input/mouse_capture.h"

#include "input/input_events.h"
#include "util/log.h"
#include "util/sdl.h"
#include "util/sdl_input.h"
#include "util/sdl_window.h"

namespace kxmirror {
namespace {

struct mod_key {
  std::uint16_t mod;
  std::uint32_t keycode;
};
constexpr mod_key MOD_KEYS[] = {
    {VL_KMOD_LCTRL, 0x400000E0}, {VL_KMOD_RCTRL, 0x400000E4}, {VL_KMOD_LALT, 0x400000E2},
    {VL_KMOD_RALT, 0x400000E6},  {VL_KMOD_LGUI, 0x400000E3},  {VL_KMOD_RGUI, 0x400000E7},
};

}  // namespace

std::uint16_t vl_shortcut_mods_to_sdl(std::uint8_t shortcut_mods) {
  std::uint16_t out = 0;
  for (std::size_t i = 0; i < std::size(MOD_KEYS); ++i) {
    if (shortcut_mods & (1u << i)) {
      out |= MOD_KEYS[i].mod;
    }
  }
  return out;
}

bool vl_is_shortcut_key(std::uint16_t sdl_shortcut_mods, std::uint32_t keycode) {
  for (const mod_key& k : MOD_KEYS) {
    if ((sdl_shortcut_mods & k.mod) && keycode == k.keycode) {
      return true;
    }
  }
  return false;
}

void vl_mouse_capture_init(vl_mouse_capture* mc, SDL_Window* window, std::uint8_t shortcut_mods) {
  mc->window = window;
  mc->sdl_shortcut_mods = vl_shortcut_mods_to_sdl(shortcut_mods);
  mc->capture_key_pressed = 0;
}

void vl_mouse_capture_set_active(vl_mouse_capture* mc, bool capture) {
  if (!vl_sdl_set_window_relative_mouse_mode(mc->window, capture)) {
    LOGE("Could not set relative mouse mode to %s: %s", capture ? "true" : "false", vl_sdl_get_error());
  }
}

bool vl_mouse_capture_is_active(vl_mouse_capture* mc) { return vl_sdl_get_window_relative_mouse_mode(mc->window); }

void vl_mouse_capture_toggle(vl_mouse_capture* mc) { vl_mouse_capture_set_active(mc, !vl_mouse_capture_is_active(mc)); }

bool vl_mouse_capture_handle_event(vl_mouse_capture* mc, const SDL_Event* event) {
  switch (vl_sdl_event_type(event)) {
    case VL_SDL_EVENT_WINDOW_FOCUS_LOST:
      vl_mouse_capture_set_active(mc, false);
      return true;
    case VL_SDL_EVENT_KEY_DOWN: {
      std::uint32_t key = vl_sdl_event_keycode(event);
      if (!vl_is_shortcut_key(mc->sdl_shortcut_mods, key)) {
        return false;
      }
      // A second capture key pressed with the first cancels the toggle.
      mc->capture_key_pressed = mc->capture_key_pressed ? 0 : key;
      return true;
    }
    case VL_SDL_EVENT_KEY_UP: {
      std::uint32_t key = vl_sdl_event_keycode(event);
      std::uint32_t pressed = mc->capture_key_pressed;
      mc->capture_key_pressed = 0;
      if (!vl_is_shortcut_key(mc->sdl_shortcut_mods, key)) {
        return false;
      }
      if (key == pressed) {
        vl_mouse_capture_toggle(mc);
      }
      return true;
    }
    case VL_SDL_EVENT_MOUSE_MOTION:
    case VL_SDL_EVENT_MOUSE_BUTTON_DOWN:
    case VL_SDL_EVENT_MOUSE_WHEEL:
      return !vl_mouse_capture_is_active(mc);
    case VL_SDL_EVENT_MOUSE_BUTTON_UP:
      if (vl_mouse_capture_is_active(mc)) {
        return false;
      }
      vl_mouse_capture_set_active(mc, true);
      return true;
    case VL_SDL_EVENT_FINGER_DOWN:
    case VL_SDL_EVENT_FINGER_UP:
    case VL_SDL_EVENT_FINGER_MOTION:
      return true;
    default:
      return false;
  }
}

}  // namespace kxmirror
