#pragma once
// Event streams take the event receiver one at a time, in the order their subscriptions were
// acknowledged. A subscriber draws its turn before its acknowledgement is written, so one that
// was acknowledged earlier always streams earlier, however the threads are scheduled.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>

namespace mykestrix::privileged {

class StreamTurns {
 public:
  class Turn {
   public:
    Turn(Turn&& other) noexcept;
    Turn& operator=(Turn&&) = delete;
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    // Leaving the queue (or finishing the stream) hands the receiver to the next in line.
    ~Turn();

    // Waits until every earlier turn has ended; false once `given_up` answers true, which is
    // asked at least every `poll` while waiting.
    bool wait(const std::function<bool()>& given_up, std::chrono::milliseconds poll);

   private:
    friend class StreamTurns;
    Turn(StreamTurns& turns, std::uint64_t number) : turns_(&turns), number_(number) {}
    StreamTurns* turns_;
    std::uint64_t number_;
  };

  Turn draw();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t next_ = 0;
  std::set<std::uint64_t> waiting_;  // turns drawn and not yet ended; the first one streams
};

}  // namespace mykestrix::privileged
