#pragma once
// An injectable clock. Long time limits (60 s, 45 s, 30 s, 10 s) keep their values in the
// code and are measured through a Clock, so tests drive them with a ManualClock.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace mykestrix::platform {

class Clock {
 public:
  using duration = std::chrono::steady_clock::duration;
  using time_point = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  virtual time_point now() const = 0;  // monotonic
  virtual void sleep_for(duration d) = 0;
};

// The real monotonic clock; one shared instance.
Clock& system_clock();

// A clock that moves only when told to. Thread-safe.
// - Sleep::advances: sleep_for(d) moves the time on by d and returns at once, so a loop
//   that waits out 60 seconds runs instantly.
// - Sleep::waits: sleep_for(d) blocks until other threads have advanced the time past the
//   sleeper's deadline (advance() wakes it), for tests that step a background thread.
class ManualClock final : public Clock {
 public:
  enum class Sleep { advances, waits };

  explicit ManualClock(Sleep mode = Sleep::advances);

  time_point now() const override;
  void sleep_for(duration d) override;

  void advance(duration d);
  // Threads blocked in sleep_for right now (Sleep::waits).
  std::size_t sleepers() const;
  // Blocks until at least `count` threads sleep (Sleep::waits) or `real_timeout` passes in
  // real time; answers whether they do.
  bool wait_for_sleepers(std::size_t count, std::chrono::milliseconds real_timeout) const;

 private:
  Sleep mode_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  time_point now_;
  std::size_t sleepers_ = 0;
};

}  // namespace mykestrix::platform
