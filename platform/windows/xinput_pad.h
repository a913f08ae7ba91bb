#pragma once
// What one XInput controller reports (XINPUT_GAMEPAD), turned into the pad events of
// platform/gamepad.h: the events that lead from one reading of a pad to the next.
#include <cstdint>
#include <vector>

#include "platform/gamepad.h"

namespace mykestrix::platform::gamepad::xinput {

// XINPUT_GAMEPAD's fields: the button bits, the triggers (0 to 255), the sticks (up is positive).
struct PadReading {
  std::uint16_t buttons = 0;
  std::uint8_t left_trigger = 0;
  std::uint8_t right_trigger = 0;
  std::int16_t left_x = 0;
  std::int16_t left_y = 0;
  std::int16_t right_x = 0;
  std::int16_t right_y = 0;
};

// Button changes first, in the order of the button bits, then axis changes. Sticks inside
// XInput's dead zones and triggers under its threshold read 0; vertical axes are positive
// downwards, as every other pad source reports them; the triggers are the Z axes (0 to 1).
std::vector<PadEvent> changes(PadId pad, const PadReading& before, const PadReading& after);

}  // namespace mykestrix::platform::gamepad::xinput
