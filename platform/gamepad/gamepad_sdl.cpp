#include <SDL.h>

#include <algorithm>
#include <utility>

#include "platform/gamepad.h"
#include "platform/gamepad/profile_pads.h"

namespace mykestrix::platform::gamepad {

namespace {

constexpr Uint32 SUBSYSTEMS = SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS;

// Positional buttons: SDL's A is the bottom face button only with labels off.
bool init_subsystems() {
  SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
  return SDL_InitSubSystem(SUBSYSTEMS) == 0;
}

Button button_kind(Uint8 button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      return Button::South;
    case SDL_CONTROLLER_BUTTON_B:
      return Button::East;
    case SDL_CONTROLLER_BUTTON_X:
      return Button::West;
    case SDL_CONTROLLER_BUTTON_Y:
      return Button::North;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return Button::LeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return Button::RightShoulder;
    case SDL_CONTROLLER_BUTTON_BACK:
      return Button::Select;
    case SDL_CONTROLLER_BUTTON_START:
      return Button::Start;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
      return Button::LeftStick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
      return Button::RightStick;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return Button::DpadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return Button::DpadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return Button::DpadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return Button::DpadRight;
    case SDL_CONTROLLER_BUTTON_GUIDE:
      return Button::Mode;
    default:
      return Button::Other;  // misc, paddles, touchpad
  }
}

// SDL reports the triggers as axes, so LeftTrigger and RightTrigger have no SDL button.
std::optional<SDL_GameControllerButton> sdl_button(Button button) {
  switch (button) {
    case Button::South:
      return SDL_CONTROLLER_BUTTON_A;
    case Button::East:
      return SDL_CONTROLLER_BUTTON_B;
    case Button::West:
      return SDL_CONTROLLER_BUTTON_X;
    case Button::North:
      return SDL_CONTROLLER_BUTTON_Y;
    case Button::LeftShoulder:
      return SDL_CONTROLLER_BUTTON_LEFTSHOULDER;
    case Button::RightShoulder:
      return SDL_CONTROLLER_BUTTON_RIGHTSHOULDER;
    case Button::Select:
      return SDL_CONTROLLER_BUTTON_BACK;
    case Button::Start:
      return SDL_CONTROLLER_BUTTON_START;
    case Button::LeftStick:
      return SDL_CONTROLLER_BUTTON_LEFTSTICK;
    case Button::RightStick:
      return SDL_CONTROLLER_BUTTON_RIGHTSTICK;
    case Button::DpadUp:
      return SDL_CONTROLLER_BUTTON_DPAD_UP;
    case Button::DpadDown:
      return SDL_CONTROLLER_BUTTON_DPAD_DOWN;
    case Button::DpadLeft:
      return SDL_CONTROLLER_BUTTON_DPAD_LEFT;
    case Button::DpadRight:
      return SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
    case Button::Mode:
      return SDL_CONTROLLER_BUTTON_GUIDE;
    default:
      return std::nullopt;
  }
}

Axis axis_kind(Uint8 axis) {
  switch (axis) {
    case SDL_CONTROLLER_AXIS_LEFTX:
      return Axis::LeftStickX;
    case SDL_CONTROLLER_AXIS_LEFTY:
      return Axis::LeftStickY;
    case SDL_CONTROLLER_AXIS_RIGHTX:
      return Axis::RightStickX;
    case SDL_CONTROLLER_AXIS_RIGHTY:
      return Axis::RightStickY;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
      return Axis::LeftZ;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
      return Axis::RightZ;
    default:
      return Axis::Other;
  }
}

float scale_axis(Sint16 raw) {
  return raw < 0 ? static_cast<float>(raw) / 32768.0F : static_cast<float>(raw) / 32767.0F;
}

Sint16 unscale_axis(float value) {
  const float clamped = std::clamp(value, -1.0F, 1.0F);
  return static_cast<Sint16>(clamped < 0 ? clamped * 32768.0F : clamped * 32767.0F);
}

}  // namespace

struct Context::Impl {
  std::map<PadId, SDL_GameController*> pads;
  std::unique_ptr<ProfilePads> profile;

  ~Impl() {
    for (auto& [id, pad] : pads) SDL_GameControllerClose(pad);
    profile.reset();
    SDL_QuitSubSystem(SUBSYSTEMS);
  }

  // Events come only from opened controllers, so each one is opened as it appears.
  PadId open(int device_index) {
    const PadId id = SDL_JoystickGetDeviceInstanceID(device_index);
    if (id < 0 || pads.contains(id) || !SDL_IsGameController(device_index)) return id;
    if (SDL_GameController* pad = SDL_GameControllerOpen(device_index)) pads.emplace(id, pad);
    return id;
  }

  // The pad event of one library event, or nothing for the events pads do not make.
  std::optional<PadEvent> translate(const SDL_Event& event) {
    PadEvent out;
    switch (event.type) {
      case SDL_CONTROLLERDEVICEADDED:
        out.pad = open(event.cdevice.which);  // an added event carries a device index
        out.kind = EventKind::Connected;
        return out;
      case SDL_CONTROLLERDEVICEREMOVED:
        out.pad = event.cdevice.which;
        out.kind = EventKind::Disconnected;
        close(out.pad);
        return out;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
        out.pad = event.cbutton.which;
        out.kind = event.type == SDL_CONTROLLERBUTTONDOWN ? EventKind::ButtonPressed : EventKind::ButtonReleased;
        out.button = button_kind(event.cbutton.button);
        return out;
      case SDL_CONTROLLERAXISMOTION:
        out.pad = event.caxis.which;
        out.kind = EventKind::AxisChanged;
        out.axis = axis_kind(event.caxis.axis);
        out.value = scale_axis(event.caxis.value);
        return out;
      default:
        return std::nullopt;  // joystick-level and other events: the controller events above cover them
    }
  }

  void close(PadId id) {
    if (auto it = pads.find(id); it != pads.end()) {
      SDL_GameControllerClose(it->second);
      pads.erase(it);
    }
  }
};

Context::Context(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Context::Context(Context&&) noexcept = default;
Context& Context::operator=(Context&&) noexcept = default;
Context::~Context() = default;

std::expected<Context, std::string> Context::create() {
  if (!init_subsystems()) return std::unexpected(std::string(SDL_GetError()));
  auto impl = std::make_unique<Impl>();
  impl->profile = open_profile_pads();
  // The library announces present pads only on its first start in the process; a later
  // session opens them itself.
  for (int index = 0; index < SDL_NumJoysticks(); ++index) impl->open(index);
  return Context(std::move(impl));
}

std::optional<PadEvent> Context::next_event() {
  SDL_Event event;
  while (SDL_PollEvent(&event) == 1) {
    if (auto out = impl_->translate(event)) return out;
  }
  // The profile's dropped input is looked at only once the queue is empty, so a burst of
  // events costs no folder scans.
  if (!impl_->profile || !impl_->profile->apply_dropped([] { SDL_PumpEvents(); })) return std::nullopt;
  while (SDL_PollEvent(&event) == 1) {
    if (auto out = impl_->translate(event)) return out;
  }
  return std::nullopt;
}

bool Context::is_connected(PadId pad) const {
  auto it = impl_->pads.find(pad);
  return it != impl_->pads.end() && SDL_GameControllerGetAttached(it->second) == SDL_TRUE;
}

std::vector<PadId> Context::connected_pads() const {
  std::vector<PadId> ids;
  for (const auto& [id, pad] : impl_->pads) {
    if (SDL_GameControllerGetAttached(pad) == SDL_TRUE) ids.push_back(id);
  }
  return ids;
}

std::optional<std::string> Context::name(PadId pad) const {
  auto it = impl_->pads.find(pad);
  if (it == impl_->pads.end()) return std::nullopt;
  if (const char* mapped = SDL_GameControllerName(it->second)) return std::string(mapped);
  if (const char* system = SDL_JoystickName(SDL_GameControllerGetJoystick(it->second))) return std::string(system);
  return std::nullopt;
}

VirtualPad::VirtualPad(void* joystick) : joystick_(joystick), subsystem_held_(true) {}

VirtualPad::VirtualPad(VirtualPad&& other) noexcept
    : joystick_(std::exchange(other.joystick_, nullptr)),
      subsystem_held_(std::exchange(other.subsystem_held_, false)) {}

VirtualPad& VirtualPad::operator=(VirtualPad&& other) noexcept {
  if (this != &other) {
    detach();
    joystick_ = std::exchange(other.joystick_, nullptr);
    subsystem_held_ = std::exchange(other.subsystem_held_, false);
  }
  return *this;
}

VirtualPad::~VirtualPad() { detach(); }

std::expected<VirtualPad, std::string> VirtualPad::attach(const std::string& name) {
  if (!init_subsystems()) return std::unexpected(std::string(SDL_GetError()));
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
  desc.button_mask = (1U << desc.nbuttons) - 1U;
  desc.axis_mask = (1U << desc.naxes) - 1U;
  desc.name = name.c_str();
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  SDL_Joystick* joystick = index < 0 ? nullptr : SDL_JoystickOpen(index);
  if (joystick == nullptr) {
    std::string why = SDL_GetError();
    if (index >= 0) SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SUBSYSTEMS);
    return std::unexpected(why);
  }
  return VirtualPad(joystick);
}

bool VirtualPad::set_button(Button button, bool pressed) {
  const auto sdl = sdl_button(button);
  if (joystick_ == nullptr || !sdl) return false;
  return SDL_JoystickSetVirtualButton(static_cast<SDL_Joystick*>(joystick_), *sdl, pressed ? 1 : 0) == 0;
}

bool VirtualPad::set_axis(Axis axis, float value) {
  if (joystick_ == nullptr || axis == Axis::Other) return false;
  return SDL_JoystickSetVirtualAxis(static_cast<SDL_Joystick*>(joystick_), static_cast<int>(axis),
                                    unscale_axis(value)) == 0;
}

void VirtualPad::detach() {
  if (auto* joystick = static_cast<SDL_Joystick*>(std::exchange(joystick_, nullptr))) {
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    SDL_JoystickClose(joystick);
    for (int index = 0; index < SDL_NumJoysticks(); ++index) {
      if (SDL_JoystickGetDeviceInstanceID(index) == id) {
        SDL_JoystickDetachVirtual(index);
        break;
      }
    }
  }
  if (std::exchange(subsystem_held_, false)) SDL_QuitSubSystem(SUBSYSTEMS);
}

}  // namespace mykestrix::platform::gamepad
