#include "media/clock.h"

namespace kxmirror {

void vl_clock_init(vl_clock* clock) {
  clock->range = 0;
  clock->offset = 0;
}

void vl_clock_update(vl_clock* clock, vl_tick system_time, vl_tick stream_time) {
  if (clock->range < VL_CLOCK_RANGE) {
    ++clock->range;
  }
  auto range = static_cast<vl_tick>(clock->range);
  // Signed 64-bit throughout; the division truncates toward zero.
  clock->offset = (clock->offset * (range - 1) + (system_time - stream_time) * (VL_CLOCK_RANGE + 1 - range)) /
                  static_cast<vl_tick>(VL_CLOCK_RANGE);
}

vl_tick vl_clock_to_system_time(const vl_clock* clock, vl_tick stream_time) { return stream_time + clock->offset; }

}  // namespace kxmirror
