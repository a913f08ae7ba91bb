#include "platform/shell/task_runtime.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <queue>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "platform/log/log.h"

namespace mykestrix::shell {
namespace {

thread_local bool runtime_thread = false;

constexpr std::string_view RUNTIME_LOG_TARGET = "mykestrix_shell::runtime";

// Threads started as the work needs them, up to a limit: a new one only when a task is queued
// that no idle thread will take. A program at rest holds the few threads its work has needed
// so far, not one per processor, each with its stack and allocator arena touched.
class OnDemandPool {
 public:
  explicit OnDemandPool(std::size_t limit) : limit_(limit) {}
  ~OnDemandPool() { join(); }

  void post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(task));
    if (idle_ >= queue_.size() || threads_.size() >= limit_) {
      changed_.notify_one();
      return;
    }
    try {
      threads_.emplace_back([this] { loop(); });
    } catch (const std::system_error& e) {
      // The queued task still runs on a thread the pool has, once one is free.
      if (threads_.empty()) queue_.pop_back();
      log::error(RUNTIME_LOG_TARGET, fmt::format("cannot start a task thread: {}", e.what()));
      changed_.notify_one();
    }
  }

  // Runs what is queued, then ends the threads; later posts are dropped.
  void join() {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      threads.swap(threads_);
      changed_.notify_all();
    }
    for (auto& thread : threads) thread.join();
  }

 private:
  void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      changed_.wait(lock, [&] { return !queue_.empty() || stopping_; });
      --idle_;
      if (queue_.empty()) return;  // stopping, nothing left
      auto task = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      task();
      task = nullptr;  // what the task captured goes before the thread waits again
      lock.lock();
    }
  }

  const std::size_t limit_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

// Delayed tasks, handed to a pool when due, on one thread started by the first delay. Joining
// waits for the delays still pending, as a pool's shutdown waits for the work it was given.
class Timers {
 public:
  explicit Timers(OnDemandPool& pool) : pool_(pool) {}
  ~Timers() { join(); }

  void add(std::chrono::milliseconds delay, std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    due_.push(Due{std::chrono::steady_clock::now() + delay, next_++, std::move(task)});
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { loop(); });
      } catch (const std::system_error& e) {
        log::error(RUNTIME_LOG_TARGET, fmt::format("cannot start the timer thread: {}", e.what()));
        due_ = {};
        return;
      }
    }
    changed_.notify_one();
  }

  void join() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      changed_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
  }

 private:
  struct Due {
    std::chrono::steady_clock::time_point at;
    std::uint64_t order;  // equal times run in the order they were asked for
    std::function<void()> task;
    bool operator>(const Due& other) const { return at != other.at ? at > other.at : order > other.order; }
  };

  void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (due_.empty()) {
        if (stopping_) return;
        changed_.wait(lock);
        continue;
      }
      const auto at = due_.top().at;
      if (std::chrono::steady_clock::now() < at) {
        changed_.wait_until(lock, at);
        continue;
      }
      auto task = std::move(const_cast<Due&>(due_.top()).task);
      due_.pop();
      lock.unlock();
      pool_.post(std::move(task));
      lock.lock();
    }
  }

  OnDemandPool& pool_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::priority_queue<Due, std::vector<Due>, std::greater<>> due_;
  std::uint64_t next_ = 0;
  std::thread thread_;
  bool stopping_ = false;
};

class PoolRuntime final : public CommandTaskRuntime {
 public:
  PoolRuntime(std::size_t workers, std::size_t blocking) : workers_(workers), blocking_(blocking) {}
  ~PoolRuntime() override { shutdown(); }

  void spawn(std::function<void()> task) override {
    if (stopped_) return;
    workers_.post(guard(std::move(task)));
  }
  void spawn_blocking(std::function<void()> task) override {
    if (stopped_) return;
    blocking_.post(guard(std::move(task)));
  }
  void spawn_after(std::chrono::milliseconds delay, std::function<void()> task) override {
    if (stopped_) return;
    timers_.add(delay, guard(std::move(task)));
  }
  void shutdown() override {
    std::lock_guard lock(shutdown_mutex_);
    if (joined_) return;
    stopped_ = true;
    timers_.join();  // hands the pending delays to the workers first
    workers_.join();
    blocking_.join();
    joined_ = true;
  }

 private:
  // A task that throws must not take the worker thread (and the process) down with it; the
  // failure is logged, as nobody else will hear of it.
  static std::function<void()> guard(std::function<void()> task) {
    return [task = std::move(task)] {
      runtime_thread = true;
      try {
        task();
      } catch (const std::exception& e) {
        log::error(RUNTIME_LOG_TARGET, fmt::format("a task failed: {}", e.what()));
      } catch (...) {
        log::error(RUNTIME_LOG_TARGET, "a task failed with an error that is not an exception");
      }
    };
  }
  OnDemandPool workers_;
  OnDemandPool blocking_;
  Timers timers_{workers_};
  std::atomic<bool> stopped_{false};
  std::mutex shutdown_mutex_;
  bool joined_ = false;
};

}  // namespace

bool on_runtime_thread() { return runtime_thread; }

std::unique_ptr<CommandTaskRuntime> make_task_runtime(std::size_t workers, std::size_t blocking) {
  if (workers == 0) workers = std::max(2u, std::thread::hardware_concurrency());
  if (blocking == 0) blocking = 1;
  return std::make_unique<PoolRuntime>(workers, blocking);
}

}  // namespace mykestrix::shell
