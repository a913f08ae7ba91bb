#pragma once
// The input side of the one adapter to the window library (util/sdl*): event types and fields in
// the SDL3 shape, and the pointer's relative mode, provided on SDL2.
//
// Differences from SDL3 that callers see:
// - the key event's keycode is read from SDL2's keysym record; keycode and modifier values
//   are the same in both;
// - relative mouse mode is global in SDL2, not per window: with one window that is the same.

#include <cstdint>

struct SDL_Window;
union SDL_Event;

namespace kxmirror {

inline constexpr std::uint32_t VL_SDL_EVENT_KEY_DOWN = 0x300;
inline constexpr std::uint32_t VL_SDL_EVENT_KEY_UP = 0x301;
inline constexpr std::uint32_t VL_SDL_EVENT_TEXT_INPUT = 0x303;
inline constexpr std::uint32_t VL_SDL_EVENT_MOUSE_MOTION = 0x400;
inline constexpr std::uint32_t VL_SDL_EVENT_MOUSE_BUTTON_DOWN = 0x401;
inline constexpr std::uint32_t VL_SDL_EVENT_MOUSE_BUTTON_UP = 0x402;
inline constexpr std::uint32_t VL_SDL_EVENT_MOUSE_WHEEL = 0x403;
inline constexpr std::uint32_t VL_SDL_EVENT_FINGER_DOWN = 0x700;
inline constexpr std::uint32_t VL_SDL_EVENT_FINGER_UP = 0x701;
inline constexpr std::uint32_t VL_SDL_EVENT_FINGER_MOTION = 0x702;

// The keycode of a key down or key up event.
std::uint32_t vl_sdl_event_keycode(const SDL_Event* event);

// False when the mode could not be changed (the library's error text tells why).
bool vl_sdl_set_window_relative_mouse_mode(SDL_Window* window, bool enabled);
bool vl_sdl_get_window_relative_mouse_mode(SDL_Window* window);

}  // namespace kxmirror
