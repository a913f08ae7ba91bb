#pragma once
// The input side of the one adapter to the window library (util/sdl*): event types and fields in
// the SDL3 shape, and the pointer's relative mode, provided on SDL2.
//
// Differences from SDL3 that callers see:
// - the key event's keycode is read from SDL2's keysym record; keycode and modifier values
//   are the same in both;
// - relative mouse mode is global in SDL2, not per window: with one window that is the same;
// - a gamepad-added event carries a device index in SDL2, not the joystick instance id: the
//   event reader translates it, and posting an added event translates back;
// - SDL2 numbers joystick instances from 0, SDL3 from 1 with 0 for none: the ids here are
//   SDL2's instance id plus one;
// - SDL2 queues an added event of its own for each pad present when the gamepad subsystem
//   starts, so a pad may be announced twice at start: vl_sdl_find_gamepad tells that it is
//   open already.

#include <cstdint>
#include <vector>

struct SDL_Window;
struct _SDL_GameController;
using SDL_GameController = _SDL_GameController;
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

inline constexpr std::uint32_t VL_SDL_EVENT_DROP_FILE = 0x1000;
// Marks mouse events the library synthesises from touch.
inline constexpr std::uint32_t VL_SDL_TOUCH_MOUSEID = 0xFFFFFFFFu;

inline constexpr std::uint32_t VL_SDL_EVENT_GAMEPAD_AXIS_MOTION = 0x650;
inline constexpr std::uint32_t VL_SDL_EVENT_GAMEPAD_BUTTON_DOWN = 0x651;
inline constexpr std::uint32_t VL_SDL_EVENT_GAMEPAD_BUTTON_UP = 0x652;
inline constexpr std::uint32_t VL_SDL_EVENT_GAMEPAD_ADDED = 0x653;
inline constexpr std::uint32_t VL_SDL_EVENT_GAMEPAD_REMOVED = 0x654;

// The keycode of a key down or key up event.
std::uint32_t vl_sdl_event_keycode(const SDL_Event* event);

struct vl_sdl_key {
  std::uint32_t keycode;
  std::uint32_t scancode;
  std::uint16_t mods;
  bool repeat;
};
vl_sdl_key vl_sdl_event_key(const SDL_Event* event);
// The text of a text input event (SDL2 gives it in pieces of at most 32 bytes).
const char* vl_sdl_event_text(const SDL_Event* event);

struct vl_sdl_mouse {
  std::uint32_t which;  // VL_SDL_TOUCH_MOUSEID for touch-synthesised events
  std::uint8_t button;  // 1 left, 2 middle, 3 right, 4 and 5 (button events)
  std::uint8_t clicks;
  float x, y;              // window coordinates
  float xrel, yrel;        // motion events
  float wheel_x, wheel_y;  // wheel events: the precise amounts
};
vl_sdl_mouse vl_sdl_event_mouse(const SDL_Event* event);

struct vl_sdl_finger {
  std::uint64_t finger_id;
  float x, y;  // normalised to the window, 0 to 1
  float pressure;
};
vl_sdl_finger vl_sdl_event_finger(const SDL_Event* event);

// A drop-file event's file name, owned by the event: freed by vl_sdl_free_drop.
const char* vl_sdl_event_drop_file(const SDL_Event* event);
void vl_sdl_free_drop(const SDL_Event* event);

// The keyboard's modifier state now.
std::uint16_t vl_sdl_get_mod_state();
// The mouse's position in the focused window now.
void vl_sdl_get_mouse_state(float* x, float* y);

// False when the mode could not be changed (the library's error text tells why).
bool vl_sdl_set_window_relative_mouse_mode(SDL_Window* window, bool enabled);
bool vl_sdl_get_window_relative_mouse_mode(SDL_Window* window);

// ---- gamepads ----------------------------------------------------------------------------

bool vl_sdl_init_gamepad();
void vl_sdl_quit_gamepad();

struct vl_sdl_gamepad_event {
  std::uint32_t which;  // the joystick instance id (added events too)
  std::uint8_t axis;    // axis events
  std::uint8_t button;  // button events
  std::int16_t value;   // axis events
};
vl_sdl_gamepad_event vl_sdl_event_gamepad(const SDL_Event* event);

// Opens the pad with that joystick instance id; null on failure (the error text tells why).
SDL_GameController* vl_sdl_open_gamepad(std::uint32_t id);
void vl_sdl_close_gamepad(SDL_GameController* gamepad);
// The open pad with that instance id, or null.
SDL_GameController* vl_sdl_find_gamepad(std::uint32_t id);
// The instance id of the pad's joystick; false when it has none.
bool vl_sdl_gamepad_joystick_id(SDL_GameController* gamepad, std::uint32_t* id);
// The name of the pad with that instance id (open or not), or null.
const char* vl_sdl_gamepad_name_for_id(std::uint32_t id);
// The instance ids of the joysticks that are gamepads; false when they cannot be listed.
bool vl_sdl_get_gamepads(std::vector<std::uint32_t>* ids);
// Posts a gamepad-added event for the pad with that instance id.
bool vl_sdl_push_gamepad_added(std::uint32_t id);

}  // namespace kxmirror
