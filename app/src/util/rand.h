#pragma once
// The 48-bit linear congruential generator of the drand48 family (jrand48 output).

#include <cstdint>

namespace kxmirror {

struct vl_rand {
  std::uint16_t xsubi[3];  // the 48-bit state, low word first
};

// Seeds from the low 48 bits of the current tick.
void vl_rand_init(vl_rand* rand);
// The generator's next signed 32-bit output, as 32 bits.
std::uint32_t vl_rand_u32(vl_rand* rand);

}  // namespace kxmirror
