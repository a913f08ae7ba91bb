#pragma once
// The privileged helper's task runtime (the service and its hardware-monitor bridge share
// it): two worker threads and a pool for blocking work whose threads
// are made on demand (up to a limit) and leave after a while without work.
//
// Blocking work is handed over as a function; its caller gets a BlockingTask that can be
// waited for with a deadline on an injectable clock. A deadline that passes does not stop the
// work: it runs to its end and its result is dropped.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/clock.h"

namespace mykestrix::runtime {

class HelperTaskRuntime {
 public:
  struct Options {
    std::size_t worker_threads = 2;
    std::size_t max_blocking_threads = 512;
    // How long an idle blocking thread waits for more work before it leaves.
    std::chrono::milliseconds blocking_keep_alive{10000};
  };

  // Starts the worker threads. Fails with the system's reason when a thread cannot be made.
  static std::expected<std::unique_ptr<HelperTaskRuntime>, std::string> create(const Options& options);
  static std::expected<std::unique_ptr<HelperTaskRuntime>, std::string> create() { return create(Options{}); }

  HelperTaskRuntime(const HelperTaskRuntime&) = delete;
  HelperTaskRuntime& operator=(const HelperTaskRuntime&) = delete;
  ~HelperTaskRuntime();  // shutdown()

  // Runs `work` on a blocking thread (a new one when none is idle and the limit allows;
  // else it waits in line). Fails when a needed thread cannot be made or after shutdown.
  std::expected<void, std::string> spawn_blocking(std::function<void()> work);

  // Refuses new work, waits until the blocking work still running has finished, and stops
  // the workers. Safe to call more than once.
  void shutdown();

  struct State;

 private:
  explicit HelperTaskRuntime(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The shared outcome of one blocking task: its value, or the text of an exception that
// escaped it (the task "failed").
template <typename T>
class BlockingTask {
 public:
  using Outcome = std::expected<T, std::string>;

  // Waits until the task has finished or `deadline` has come on `clock`; nullopt when the
  // deadline came first. The clock is read again at least every 20 ms of real time, so a
  // test clock that is moved on by another thread ends the wait.
  std::optional<Outcome> wait_until(const platform::Clock& clock, platform::Clock::time_point deadline) {
    std::unique_lock lock(shared_->mutex);
    for (;;) {
      if (shared_->outcome) return std::move(*shared_->outcome);
      const auto now = clock.now();
      if (now >= deadline) return std::nullopt;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) + std::chrono::milliseconds(1);
      shared_->done.wait_for(lock, std::min(left, std::chrono::milliseconds(20)));
    }
  }

  // Waits for the task however long it takes.
  Outcome wait() {
    std::unique_lock lock(shared_->mutex);
    shared_->done.wait(lock, [&] { return shared_->outcome.has_value(); });
    return std::move(*shared_->outcome);
  }

  template <typename U, typename Fn>
  friend std::expected<BlockingTask<U>, std::string> spawn_blocking_task(HelperTaskRuntime& runtime, Fn work);

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Outcome> outcome;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// Runs `work` (returning T) on the blocking pool and answers the task to wait for.
template <typename T, typename Fn>
std::expected<BlockingTask<T>, std::string> spawn_blocking_task(HelperTaskRuntime& runtime, Fn work) {
  BlockingTask<T> task;
  auto shared = task.shared_;
  auto started = runtime.spawn_blocking([shared, work = std::move(work)]() mutable {
    typename BlockingTask<T>::Outcome outcome = std::unexpected(std::string("task panicked"));
    try {
      outcome = work();
    } catch (const std::exception& e) {
      outcome = std::unexpected(std::string("task panicked: ") + e.what());
    } catch (...) {
      outcome = std::unexpected(std::string("task panicked"));
    }
    std::lock_guard lock(shared->mutex);
    shared->outcome = std::move(outcome);
    shared->done.notify_all();
  });
  if (!started) return std::unexpected(started.error());
  return task;
}

}  // namespace mykestrix::runtime
