#include "util/average.h"

namespace kxmirror {

void vl_average_init(vl_average* average, std::uint32_t range) {
  average->avg = 0;
  average->range = range;
  average->count = 0;
}

void vl_average_push(vl_average* average, float value) {
  if (average->count < average->range) {
    ++average->count;
  }
  float n = static_cast<float>(average->count);
  average->avg = ((n - 1) * average->avg + value) / n;
}

float vl_average_get(const vl_average* average) { return average->avg; }

}  // namespace kxmirror
