#include <tbb/parallel_for.h>

#include "system/storage_analyzer/parallel_walk.h"

namespace mykestrix::system {

void parallel_for_each_index(std::size_t count, const std::function<void(std::size_t)>& work) {
  tbb::parallel_for(std::size_t{0}, count, [&](std::size_t i) { work(i); });
}

}  // namespace mykestrix::system
