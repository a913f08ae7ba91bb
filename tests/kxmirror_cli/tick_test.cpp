#include <gtest/gtest.h>

#include <cstdint>

#include "util/tick.h"

namespace kxmirror {
namespace {

TEST(Tick, CounterToMicrosecondsForEveryKindOfFrequency) {
  struct tick_case {
    std::uint64_t counter, frequency;
    vl_tick expected;
  };
  const tick_case cases[] = {
      {1000000000, 1000000000, 1000000},  // nanosecond counter: a multiple of 1 MHz
      {1234567, 1000000, 1234567},
      {10000000, 10000000, 1000000},  // 10 MHz
      {3579545, 3579545, 1000000},    // not a multiple: the split path
      {3579545 + 3579545 / 2, 3579545, 1499999},
      // Large counters must not overflow counter * 1000000.
      {std::uint64_t{1} << 60, 3579545,
       static_cast<vl_tick>(((std::uint64_t{1} << 60) / 3579545) * 1000000 +
                            ((std::uint64_t{1} << 60) % 3579545) * 1000000 / 3579545)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vl_tick_from_counter(c.counter, c.frequency), c.expected) << c.counter << " at " << c.frequency << " Hz";
  }
  EXPECT_GT(vl_tick_from_counter(std::uint64_t{1} << 60, 3579545), 0);
}

TEST(Tick, NowMovesForward) {
  vl_tick a = vl_tick_now();
  vl_tick b = vl_tick_now();
  EXPECT_GE(b, a);
  EXPECT_EQ(VL_TICK_FROM_SEC(2), 2000000);
  EXPECT_EQ(VL_TICK_FROM_MS(3), 3000);
}

}  // namespace
}  // namespace kxmirror
