#pragma once
// A running average over at most `range` samples: once full, each new sample weighs 1/range.

#include <cstdint>

namespace kxmirror {

struct vl_average {
  float avg = 0;
  std::uint32_t range = 0;
  std::uint32_t count = 0;
};

void vl_average_init(vl_average* average, std::uint32_t range);
void vl_average_push(vl_average* average, float value);
float vl_average_get(const vl_average* average);

}  // namespace kxmirror
