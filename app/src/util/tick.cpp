#include "util/tick.h"

#include "util/sdl.h"

namespace kxmirror {

vl_tick vl_tick_from_counter(std::uint64_t counter, std::uint64_t frequency) {
  if (frequency % VL_TICK_FREQ == 0) {
    return static_cast<vl_tick>(counter / (frequency / VL_TICK_FREQ));
  }
  // Split so that counter * 1000000 cannot overflow.
  std::uint64_t sec = counter / frequency;
  std::uint64_t rem = counter % frequency;
  return static_cast<vl_tick>(sec * VL_TICK_FREQ + rem * VL_TICK_FREQ / frequency);
}

vl_tick vl_tick_now() {
  // Read once: the first call happens on the main thread before other threads exist.
  static const std::uint64_t frequency = vl_sdl_get_performance_frequency();
  return vl_tick_from_counter(vl_sdl_get_performance_counter(), frequency);
}

}  // namespace kxmirror
