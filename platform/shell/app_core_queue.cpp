#include "platform/shell/app_core.h"

#include <future>

#include <fmt/format.h>

#include "platform/log/log.h"

namespace mykestrix::shell::detail {

bool AppCore::post(std::function<void()> task) {
  // The host is woken under the queue's lock: once the loop has ended, stop_queue() takes
  // that lock, so no post still on its way can reach a host that is being destroyed. No
  // host calls back into the core from wake(), so the lock order stays one way.
  std::lock_guard lock(queue_mutex_);
  if (!accepting_) return false;
  queue_.push_back(std::move(task));
  host_.wake();
  return true;
}

bool AppCore::run_sync(const std::function<void()>& task) {
  if (on_main()) {
    task();
    return true;
  }
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  // Only the task holds the promise: a task dropped unrun breaks it and ends the wait.
  if (!post([&task, done = std::move(done)] {
        task();
        done->set_value();
      }))
    return false;
  try {
    future.get();
    return true;
  } catch (const std::future_error&) {
    return false;  // the loop ended before the task ran
  }
}

void AppCore::run_main_tasks() {
  for (;;) {
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(queue_mutex_);
      batch.swap(queue_);
    }
    if (batch.empty()) return;
    for (auto& task : batch) {
      try {
        task();
      } catch (const std::exception& e) {
        log::error(IPC_TARGET, fmt::format("a main-thread task failed: {}", e.what()));
      }
    }
  }
}

void AppCore::stop_queue() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(queue_mutex_);
    accepting_ = false;
    dropped.swap(queue_);
  }
}

}  // namespace mykestrix::shell::detail
