// A pool per call: the walks are few and long (a folder tree each), so starting a handful of
// threads costs nothing beside them. Each thread takes the next index until none is left.
#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "system/storage_analyzer/parallel_walk.h"

namespace mykestrix::system {

void parallel_for_each_index(std::size_t count, const std::function<void(std::size_t)>& work) {
  if (count == 0) return;
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t helpers = std::min(cores, count) - 1;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr first_failure;
  std::mutex failure_mutex;
  auto take_indexes = [&] {
    for (std::size_t i = next++; i < count && !failed; i = next++) {
      try {
        work(i);
      } catch (...) {
        std::lock_guard lock(failure_mutex);
        if (!first_failure) first_failure = std::current_exception();
        failed = true;
      }
    }
  };
  std::vector<std::jthread> pool;
  pool.reserve(helpers);
  for (std::size_t t = 0; t < helpers; ++t) pool.emplace_back(take_indexes);
  take_indexes();
  pool.clear();  // joins
  if (first_failure) std::rethrow_exception(first_failure);
}

}  // namespace mykestrix::system
