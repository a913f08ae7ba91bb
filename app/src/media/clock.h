#pragma once
// Maps device timestamps to local time by a running estimate of their offset: the first
// observation sets it exactly, later ones weigh less and less, down to 1/32 from the 32nd on.

#include <cstdint>

#include "util/tick.h"

namespace kxmirror {

inline constexpr std::uint32_t VL_CLOCK_RANGE = 32;

struct vl_clock {
  std::uint32_t range = 0;  // observations taken into account, at most VL_CLOCK_RANGE
  vl_tick offset = 0;       // local time minus device time
};

void vl_clock_init(vl_clock* clock);
void vl_clock_update(vl_clock* clock, vl_tick system_time, vl_tick stream_time);
vl_tick vl_clock_to_system_time(const vl_clock* clock, vl_tick stream_time);

}  // namespace kxmirror
