#pragma once
// The analyzer's data-parallel loop: each index of a range measured on a pool of threads.
// Linux uses oneTBB's pool; Windows uses threads of its own (Windows builds carry no oneTBB).
#include <cstddef>
#include <functional>

namespace mykestrix::system {

// Calls work(i) once for every i in [0, count), several at a time, and returns when all
// calls have ended. An exception from a call is raised here after the others have ended.
void parallel_for_each_index(std::size_t count, const std::function<void(std::size_t)>& work);

}  // namespace mykestrix::system
