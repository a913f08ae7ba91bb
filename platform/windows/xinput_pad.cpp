// XInput slots and readings to pad events.
#include "platform/windows/xinput_pad.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

namespace mykestrix::platform::gamepad::xinput {
namespace {

// XINPUT_GAMEPAD's button bits by position.
constexpr std::array<std::pair<std::uint16_t, Button>, 14> BUTTONS{{
    {0x0001, Button::DpadUp},
    {0x0002, Button::DpadDown},
    {0x0004, Button::DpadLeft},
    {0x0008, Button::DpadRight},
    {0x0010, Button::Start},
    {0x0020, Button::Select},
    {0x0040, Button::LeftStick},
    {0x0080, Button::RightStick},
    {0x0100, Button::LeftShoulder},
    {0x0200, Button::RightShoulder},
    {0x1000, Button::South},
    {0x2000, Button::East},
    {0x4000, Button::West},
    {0x8000, Button::North},
}};

// ERROR_DEVICE_NOT_CONNECTED
constexpr std::uint32_t NOT_CONNECTED = 1167;

// XInput's published dead zones (XINPUT_GAMEPAD_*_THUMB_DEADZONE, *_TRIGGER_THRESHOLD).
constexpr int LEFT_DEAD_ZONE = 7849;
constexpr int RIGHT_DEAD_ZONE = 8689;
constexpr int TRIGGER_THRESHOLD = 30;

float stick(std::int16_t raw, int dead_zone) {
  if (std::abs(static_cast<int>(raw)) <= dead_zone) return 0.0F;
  return raw < 0 ? static_cast<float>(raw) / 32768.0F : static_cast<float>(raw) / 32767.0F;
}

// Up is positive in XInput's reading and negative for the callers.
float vertical(std::int16_t raw, int dead_zone) { return std::clamp(-stick(raw, dead_zone), -1.0F, 1.0F); }

float trigger(std::uint8_t raw) { return raw <= TRIGGER_THRESHOLD ? 0.0F : static_cast<float>(raw) / 255.0F; }

std::array<std::pair<Axis, float>, 6> axes(const PadReading& r) {
  return {{{Axis::LeftStickX, stick(r.left_x, LEFT_DEAD_ZONE)},
           {Axis::LeftStickY, vertical(r.left_y, LEFT_DEAD_ZONE)},
           {Axis::RightStickX, stick(r.right_x, RIGHT_DEAD_ZONE)},
           {Axis::RightStickY, vertical(r.right_y, RIGHT_DEAD_ZONE)},
           {Axis::LeftZ, trigger(r.left_trigger)},
           {Axis::RightZ, trigger(r.right_trigger)}}};
}

}  // namespace

std::vector<PadEvent> changes(PadId pad, const PadReading& before, const PadReading& after) {
  std::vector<PadEvent> out;
  for (const auto& [bit, button] : BUTTONS) {
    const bool was = (before.buttons & bit) != 0;
    const bool is = (after.buttons & bit) != 0;
    if (was == is) continue;
    PadEvent e;
    e.pad = pad;
    e.kind = is ? EventKind::ButtonPressed : EventKind::ButtonReleased;
    e.button = button;
    out.push_back(e);
  }
  const auto old_axes = axes(before);
  const auto new_axes = axes(after);
  for (std::size_t i = 0; i < new_axes.size(); ++i) {
    if (old_axes[i].second == new_axes[i].second) continue;
    PadEvent e;
    e.pad = pad;
    e.kind = EventKind::AxisChanged;
    e.axis = new_axes[i].first;
    e.value = new_axes[i].second;
    out.push_back(e);
  }
  return out;
}

void Slots::poll(std::chrono::steady_clock::time_point now, std::deque<PadEvent>& out) {
  for (std::uint32_t i = 0; i < SLOTS; ++i) {
    Slot& slot = slots_[i];
    if (!slot.connected && slot.asked && now - slot.last_asked < EMPTY_SLOT_RECHECK) continue;
    PadReading reading;
    const std::uint32_t result = read_(i, reading);
    const auto pad = static_cast<PadId>(i);
    if (result != 0) {
      if (slot.connected && result != NOT_CONNECTED) continue;
      if (slot.connected) out.push_back(PadEvent{pad, EventKind::Disconnected});
      slot = Slot{false, true, now, {}};
      continue;
    }
    if (!slot.connected) {
      slot = Slot{true, false, {}, {}};
      out.push_back(PadEvent{pad, EventKind::Connected});
    }
    for (const auto& event : changes(pad, slot.last, reading)) out.push_back(event);
    slot.last = reading;
  }
}

bool Slots::connected(PadId pad) const {
  return pad >= 0 && pad < static_cast<PadId>(SLOTS) && slots_[static_cast<std::size_t>(pad)].connected;
}

std::vector<PadId> Slots::connected_pads() const {
  std::vector<PadId> out;
  for (std::uint32_t i = 0; i < SLOTS; ++i)
    if (slots_[i].connected) out.push_back(static_cast<PadId>(i));
  return out;
}

}  // namespace mykestrix::platform::gamepad::xinput
