// The real monotonic clock and the manual one tests drive.
#include "platform/clock.h"

#include <thread>

namespace mykestrix::platform {

namespace {

class SteadyClock final : public Clock {
 public:
  time_point now() const override { return std::chrono::steady_clock::now(); }
  void sleep_for(duration d) override { std::this_thread::sleep_for(d); }
};

}  // namespace

Clock& system_clock() {
  static SteadyClock clock;
  return clock;
}

// Starts at an arbitrary fixed instant well away from the epoch, so code that subtracts
// durations from now() never goes below zero.
ManualClock::ManualClock(Sleep mode) : mode_(mode), now_(time_point(std::chrono::hours(24 * 365))) {}

Clock::time_point ManualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void ManualClock::sleep_for(duration d) {
  std::unique_lock lock(mutex_);
  if (d <= duration::zero()) return;
  if (mode_ == Sleep::advances) {
    now_ += d;
    changed_.notify_all();
    return;
  }
  const time_point deadline = now_ + d;
  ++sleepers_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return now_ >= deadline; });
  --sleepers_;
  changed_.notify_all();
}

void ManualClock::advance(duration d) {
  std::lock_guard lock(mutex_);
  now_ += d;
  changed_.notify_all();
}

std::size_t ManualClock::sleepers() const {
  std::lock_guard lock(mutex_);
  return sleepers_;
}

bool ManualClock::wait_for_sleepers(std::size_t count, std::chrono::milliseconds real_timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, real_timeout, [&] { return sleepers_ >= count; });
}

}  // namespace mykestrix::platform
