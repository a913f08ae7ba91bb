#include "util/rand.h"

#include "util/tick.h"

namespace kxmirror {

void vl_rand_init(vl_rand* rand) {
  auto seed = static_cast<std::uint64_t>(vl_tick_now());
  rand->xsubi[0] = static_cast<std::uint16_t>(seed);
  rand->xsubi[1] = static_cast<std::uint16_t>(seed >> 16);
  rand->xsubi[2] = static_cast<std::uint16_t>(seed >> 32);
}

std::uint32_t vl_rand_u32(vl_rand* rand) {
  constexpr std::uint64_t a = 0x5DEECE66D;
  constexpr std::uint64_t c = 11;
  constexpr std::uint64_t mask = (std::uint64_t{1} << 48) - 1;
  std::uint64_t x =
      std::uint64_t{rand->xsubi[0]} | (std::uint64_t{rand->xsubi[1]} << 16) | (std::uint64_t{rand->xsubi[2]} << 32);
  x = (a * x + c) & mask;
  rand->xsubi[0] = static_cast<std::uint16_t>(x);
  rand->xsubi[1] = static_cast<std::uint16_t>(x >> 16);
  rand->xsubi[2] = static_cast<std::uint16_t>(x >> 32);
  // The high 32 of the 48 bits, as jrand48 returns them.
  return static_cast<std::uint32_t>(x >> 16);
}

}  // namespace kxmirror
