// The analyzer's parallel loop, on this system's pool: every index once, all done on return,
// and a failure of one call raised to the caller.
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "system/storage_analyzer/parallel_walk.h"

namespace mykestrix::system {
namespace {

TEST(ParallelWalk, EveryIndexRunsOnceAndAllHaveEndedOnReturn) {
  for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{1000}}) {
    std::vector<std::atomic<int>> runs(count);
    parallel_for_each_index(count, [&](std::size_t i) { ++runs[i]; });
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << "index " << i << " of " << count;
  }
}

TEST(ParallelWalk, SeveralCallsRunAtOnceWhereTheMachineHasTheCores) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: the calls run one after the other";
  // Two calls that each wait for the other prove they overlap; a loop that ran them one by one
  // would end the first wait on its bound and count one overlap only.
  std::atomic<int> started{0};
  std::atomic<int> overlapped{0};
  parallel_for_each_index(2, [&](std::size_t) {
    ++started;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (started.load() < 2 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    if (started.load() == 2) ++overlapped;
  });
  EXPECT_EQ(overlapped.load(), 2);
}

TEST(ParallelWalk, AFailingCallIsRaisedAfterTheOthersHaveEnded) {
  std::atomic<int> running{0};
  std::atomic<int> finished{0};
  EXPECT_THROW(parallel_for_each_index(64,
                                       [&](std::size_t i) {
                                         ++running;
                                         if (i == 5) {
                                           --running;
                                           throw std::runtime_error("unreadable");
                                         }
                                         --running;
                                         ++finished;
                                       }),
               std::runtime_error);
  EXPECT_EQ(running.load(), 0);
  EXPECT_LE(finished.load(), 63);
}

}  // namespace
}  // namespace mykestrix::system
