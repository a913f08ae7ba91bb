#pragma once
// What XInput reports of its four controller slots, turned into the pad events of
// platform/gamepad.h: which slots hold a pad, and the events that lead from one reading of a
// pad to the next.
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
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

// XInputGetState for one slot: 0 with the reading, ERROR_DEVICE_NOT_CONNECTED (1167) for an
// empty slot, another code for a failure.
using ReadSlot = std::function<std::uint32_t(std::uint32_t slot, PadReading& reading)>;

inline constexpr std::uint32_t SLOTS = 4;
// How often an empty slot is asked again: asking one is slow, and the system's advice is to
// look for new controllers every few seconds at most, not on every reading.
inline constexpr std::chrono::milliseconds EMPTY_SLOT_RECHECK{1000};

// The slots, each one's number its pad's identifier.
class Slots {
 public:
  explicit Slots(ReadSlot read) : read_(std::move(read)) {}

  // Reads the pads (an empty slot only when it was last asked EMPTY_SLOT_RECHECK or more
  // before `now`) and queues their events. A pad that appears starts from rest, so the buttons
  // it already holds are reported as pressed; one that fails to answer keeps its place.
  void poll(std::chrono::steady_clock::time_point now, std::deque<PadEvent>& out);
  bool connected(PadId pad) const;
  std::vector<PadId> connected_pads() const;

 private:
  struct Slot {
    bool connected = false;
    bool asked = false;  // an empty slot asked at least once, at `last_asked`
    std::chrono::steady_clock::time_point last_asked{};
    PadReading last;
  };
  ReadSlot read_;
  std::array<Slot, SLOTS> slots_{};
};

}  // namespace mykestrix::platform::gamepad::xinput
