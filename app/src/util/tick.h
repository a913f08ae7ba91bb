#pragma once
// The client's clock: signed 64-bit microseconds for every delay, deadline and timestamp.

#include <cstdint>

namespace kxmirror {

using vl_tick = std::int64_t;

inline constexpr vl_tick VL_TICK_FREQ = 1000000;  // ticks per second

constexpr vl_tick VL_TICK_FROM_SEC(std::int64_t sec) { return sec * 1000000; }
constexpr vl_tick VL_TICK_FROM_MS(std::int64_t ms) { return ms * 1000; }

// The current tick from the performance counter.
vl_tick vl_tick_now();

// Converts a counter value of the given frequency to ticks without overflowing.
vl_tick vl_tick_from_counter(std::uint64_t counter, std::uint64_t frequency);

}  // namespace kxmirror
