#pragma once

// Game controllers: the connected pads, their input as standard button and axis kinds, and
// virtual pads that play a real pad's part (tests, the machine profile).
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mykestrix::platform::gamepad {

using PadId = std::int32_t;

// Positional kinds: "south" is the bottom face button whatever its label.
enum class Button {
  South,
  East,
  West,
  North,
  LeftShoulder,
  RightShoulder,
  LeftTrigger,
  RightTrigger,
  Select,
  Start,
  LeftStick,
  RightStick,
  DpadUp,
  DpadDown,
  DpadLeft,
  DpadRight,
  Mode,
  Other,
};

enum class Axis { LeftStickX, LeftStickY, RightStickX, RightStickY, LeftZ, RightZ, Other };

enum class EventKind { ButtonPressed, ButtonReleased, AxisChanged, Connected, Disconnected, Other };

struct PadEvent {
  PadId pad = -1;
  EventKind kind = EventKind::Other;
  Button button = Button::Other;  // button events
  Axis axis = Axis::Other;        // axis events
  float value = 0.0F;             // axis events: -1.0 to 1.0 for the sticks
};

// The library's session: one at a time per process. Movable, not copyable; released on destruction.
class Context {
 public:
  // Fails with the library's error text.
  static std::expected<Context, std::string> create();
  Context(Context&&) noexcept;
  Context& operator=(Context&&) noexcept;
  ~Context();

  // The next pending event, or nothing when none is pending.
  std::optional<PadEvent> next_event();
  // True only for a pad that is known and still connected.
  bool is_connected(PadId pad) const;
  // The connected pads in order of identifier.
  std::vector<PadId> connected_pads() const;
  // The mapping's name when one applies, else the name the system reports.
  std::optional<std::string> name(PadId pad) const;

 private:
  struct Impl;
  explicit Context(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// A pad of our own making, seen by every context like a plugged-in one until it is dropped.
class VirtualPad {
 public:
  static std::expected<VirtualPad, std::string> attach(const std::string& name);
  VirtualPad(VirtualPad&&) noexcept;
  VirtualPad& operator=(VirtualPad&&) noexcept;
  ~VirtualPad();

  // Kinds the pad does not have (Other, the Z axes as buttons) are refused with false.
  bool set_button(Button button, bool pressed);
  // `value` from -1.0 to 1.0.
  bool set_axis(Axis axis, float value);
  // Unplugs the pad now (also done on destruction).
  void detach();

 private:
  explicit VirtualPad(void* joystick);
  void* joystick_ = nullptr;  // the library's open handle, kept so the pad's state can be set
  bool subsystem_held_ = false;
};

}  // namespace mykestrix::platform::gamepad
