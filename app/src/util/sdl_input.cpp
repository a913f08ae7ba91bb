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

bool vl_sdl_init_gamepad() { return SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0; }
void vl_sdl_quit_gamepad() { SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER); }

namespace {

// SDL2 numbers joystick instances from 0; the client's ids are SDL3's, where 0 means none.
std::uint32_t id_of(SDL_JoystickID instance) { return static_cast<std::uint32_t>(instance) + 1; }
SDL_JoystickID instance_of(std::uint32_t id) { return static_cast<SDL_JoystickID>(id - 1); }

// The device index of the joystick with that id, or -1.
int device_index_of(std::uint32_t id) {
  int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    if (id && SDL_JoystickGetDeviceInstanceID(i) == instance_of(id)) {
      return i;
    }
  }
  return -1;
}

}  // namespace

vl_sdl_gamepad_event vl_sdl_event_gamepad(const SDL_Event* event) {
  vl_sdl_gamepad_event g{};
  switch (event->type) {
    case SDL_CONTROLLERAXISMOTION:
      g.which = id_of(event->caxis.which);
      g.axis = event->caxis.axis;
      g.value = event->caxis.value;
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      g.which = id_of(event->cbutton.which);
      g.button = event->cbutton.button;
      break;
    case SDL_CONTROLLERDEVICEADDED:
      // SDL2 gives the device index here.
      g.which = id_of(SDL_JoystickGetDeviceInstanceID(event->cdevice.which));
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      g.which = id_of(event->cdevice.which);
      break;
    default:
      break;
  }
  return g;
}

SDL_GameController* vl_sdl_open_gamepad(std::uint32_t id) {
  int index = device_index_of(id);
  if (index < 0) {
    SDL_SetError("No joystick with instance id %u", id);
    return nullptr;
  }
  return SDL_GameControllerOpen(index);
}

void vl_sdl_close_gamepad(SDL_GameController* gamepad) { SDL_GameControllerClose(gamepad); }

SDL_GameController* vl_sdl_find_gamepad(std::uint32_t id) {
  return id ? SDL_GameControllerFromInstanceID(instance_of(id)) : nullptr;
}

bool vl_sdl_gamepad_joystick_id(SDL_GameController* gamepad, std::uint32_t* id) {
  SDL_Joystick* joystick = SDL_GameControllerGetJoystick(gamepad);
  if (!joystick) {
    return false;
  }
  SDL_JoystickID instance = SDL_JoystickInstanceID(joystick);
  if (instance < 0) {
    return false;
  }
  *id = id_of(instance);
  return true;
}

const char* vl_sdl_gamepad_name_for_id(std::uint32_t id) {
  if (SDL_GameController* open = vl_sdl_find_gamepad(id)) {
    return SDL_GameControllerName(open);
  }
  int index = device_index_of(id);
  return index < 0 ? nullptr : SDL_GameControllerNameForIndex(index);
}

bool vl_sdl_get_gamepads(std::vector<std::uint32_t>* ids) {
  int count = SDL_NumJoysticks();
  if (count < 0) {
    return false;
  }
  for (int i = 0; i < count; ++i) {
    if (SDL_IsGameController(i)) {
      ids->push_back(id_of(SDL_JoystickGetDeviceInstanceID(i)));
    }
  }
  return true;
}

bool vl_sdl_push_gamepad_added(std::uint32_t id) {
  int index = device_index_of(id);
  if (index < 0) {
    SDL_SetError("No joystick with instance id %u", id);
    return false;
  }
  SDL_Event event{};
  event.type = SDL_CONTROLLERDEVICEADDED;
  event.cdevice.which = index;
  return SDL_PushEvent(&event) == 1;
}

}  // namespace kxmirror
