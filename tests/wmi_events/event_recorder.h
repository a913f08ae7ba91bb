#pragma once
// Collects the events a sink receives, from any thread.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "wmi/events/wmi_event.h"

namespace mykestrix::test {

class EventRecorder {
 public:
  wmi::WmiEventSink sink() {
    return [this](const wmi::WmiEvent& event) {
      std::lock_guard lock(mutex_);
      events_.push_back(event);
      changed_.notify_all();
    };
  }
  std::vector<wmi::WmiEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  bool wait_count(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return events_.size() >= n; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<wmi::WmiEvent> events_;
};

}  // namespace mykestrix::test
