#include <gtest/gtest.h>

#include <cstdlib>

#include "util/rand.h"
#include "util/tick.h"

namespace kxmirror {
namespace {

// The C library's jrand48 is the reference for the generator's output.
TEST(Rand, SameSequenceAsTheCLibraryJrand48) {
  for (unsigned short seed : {0, 1, 0x1234, 0xFFFF}) {
    vl_rand rand = {{seed, static_cast<std::uint16_t>(seed ^ 0x5A5A), 0x00C3}};
    unsigned short reference[3] = {rand.xsubi[0], rand.xsubi[1], rand.xsubi[2]};
    for (int i = 0; i < 1000; ++i) {
      auto expected = static_cast<std::uint32_t>(jrand48(reference));
      ASSERT_EQ(vl_rand_u32(&rand), expected) << "seed " << seed << " draw " << i;
    }
  }
}

// The state is the low 48 bits of the tick at the call (a copied state alone would repeat
// whatever the seed was).
TEST(Rand, SeededFromTheClock) {
  constexpr std::uint64_t mask = (std::uint64_t{1} << 48) - 1;
  vl_rand rand;
  const auto before = static_cast<std::uint64_t>(vl_tick_now()) & mask;
  vl_rand_init(&rand);
  const auto after = static_cast<std::uint64_t>(vl_tick_now()) & mask;
  const std::uint64_t seed =
      std::uint64_t{rand.xsubi[0]} | (std::uint64_t{rand.xsubi[1]} << 16) | (std::uint64_t{rand.xsubi[2]} << 32);
  ASSERT_LE(before, after) << "the tick wrapped at 48 bits during the test";
  EXPECT_GE(seed, before);
  EXPECT_LE(seed, after);
}

}  // namespace
}  // namespace kxmirror
