#include "hardware/monitor/wmi_event_channel.h"

#include <algorithm>
#include <atomic>

#include "json/utf8.h"

namespace mykestrix::hardware::monitor {

bool WmiEventChannel::try_send(std::string text) {
  std::lock_guard lock(mutex_);
  if (closed_ || queue_.size() >= capacity_) return false;
  queue_.push_back(std::move(text));
  changed_.notify_one();
  return true;
}

WmiEventChannel::Received WmiEventChannel::receive_for(const platform::Clock& clock, platform::Clock::duration limit,
                                                       const std::function<bool()>& interrupted) {
  const auto deadline = clock.now() + limit;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (closed_) return Closed{};
    if (interrupted && interrupted()) return Interrupted{};
    if (!queue_.empty()) {
      std::string text = std::move(queue_.front());
      queue_.pop_front();
      return text;
    }
    const auto now = clock.now();
    if (now >= deadline) return TimedOut{};
    // Short real waits, so a test clock moved on by another thread is seen.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) + std::chrono::milliseconds(1);
    changed_.wait_for(lock, std::min(left, std::chrono::milliseconds(20)));
  }
}

void WmiEventChannel::put_back(std::string text) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  if (queue_.size() >= capacity_) queue_.pop_back();
  queue_.push_front(std::move(text));
  changed_.notify_one();
}

void WmiEventChannel::wake() {
  std::lock_guard lock(mutex_);
  changed_.notify_all();
}

void WmiEventChannel::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

bool WmiEventChannel::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

namespace {
// Set once and never changed or freed, so the library's threads may read it at any time.
std::atomic<WmiEventChannel*> wmi_event_sender{nullptr};
}  // namespace

bool install_wmi_event_sender(std::shared_ptr<WmiEventChannel> channel) {
  static std::mutex install_mutex;
  std::lock_guard lock(install_mutex);
  if (wmi_event_sender.load() != nullptr) return false;
  // Kept alive for the rest of the process by a never-destroyed owner.
  static auto* const owner = new std::shared_ptr<WmiEventChannel>();
  *owner = std::move(channel);
  wmi_event_sender.store(owner->get());
  return true;
}

extern "C" void on_wmi_event(const char* event_text) {
  if (event_text == nullptr) return;
  WmiEventChannel* channel = wmi_event_sender.load();
  if (channel == nullptr) return;
  channel->try_send(json::decode_utf8_lossy(event_text));
}

}  // namespace mykestrix::hardware::monitor
