// The only file that includes Asio: it provides the two worker threads; the blocking pool is
// plain threads made on demand.
#include "runtime/helper_task_runtime.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <deque>
#include <system_error>
#include <thread>
#include <vector>

namespace mykestrix::runtime {

struct HelperTaskRuntime::State {
  Options options;
  asio::io_context io;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> keep_running;
  std::vector<std::thread> workers;

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::function<void()>> queue;
  std::size_t blocking_threads = 0;  // alive, busy or idle
  std::size_t idle_threads = 0;
  bool stopping = false;

  void blocking_loop() {
    std::unique_lock lock(mutex);
    for (;;) {
      ++idle_threads;
      const bool got = changed.wait_for(lock, options.blocking_keep_alive, [&] { return !queue.empty() || stopping; });
      --idle_threads;
      if (queue.empty()) {
        if (stopping || !got) break;
        continue;
      }
      auto work = std::move(queue.front());
      queue.pop_front();
      lock.unlock();
      work();
      work = nullptr;  // release what the work captured before waiting again
      lock.lock();
    }
    --blocking_threads;
    changed.notify_all();
  }
};

HelperTaskRuntime::HelperTaskRuntime(std::unique_ptr<State> state) : state_(std::move(state)) {}

HelperTaskRuntime::~HelperTaskRuntime() { shutdown(); }

std::expected<std::unique_ptr<HelperTaskRuntime>, std::string> HelperTaskRuntime::create(const Options& options) {
  auto state = std::make_unique<State>();
  state->options = options;
  state->keep_running.emplace(asio::make_work_guard(state->io));
  try {
    for (std::size_t i = 0; i < options.worker_threads; ++i) {
      state->workers.emplace_back([io = &state->io] { io->run(); });
    }
  } catch (const std::system_error& e) {
    state->keep_running.reset();
    state->io.stop();
    for (auto& worker : state->workers) worker.join();
    return std::unexpected(std::string(e.what()));
  }
  return std::unique_ptr<HelperTaskRuntime>(new HelperTaskRuntime(std::move(state)));
}

std::expected<void, std::string> HelperTaskRuntime::spawn_blocking(std::function<void()> work) {
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  if (s.stopping) return std::unexpected(std::string("the task runtime is shutting down"));
  s.queue.push_back(std::move(work));
  // Idle threads take queued work first; a new thread only for work nobody will take.
  if (s.idle_threads >= s.queue.size() || s.blocking_threads >= s.options.max_blocking_threads) {
    s.changed.notify_one();
    return {};
  }
  try {
    std::thread([state = &s] { state->blocking_loop(); }).detach();
    ++s.blocking_threads;
  } catch (const std::system_error& e) {
    s.queue.pop_back();
    return std::unexpected(std::string("failed to spawn blocking thread: ") + e.what());
  }
  return {};
}

void HelperTaskRuntime::shutdown() {
  State& s = *state_;
  {
    std::unique_lock lock(s.mutex);
    s.stopping = true;
    s.changed.notify_all();
    // Queued work still runs: the threads drain the queue before they leave.
    s.changed.wait(lock, [&] { return s.blocking_threads == 0; });
  }
  s.keep_running.reset();
  s.io.stop();
  for (auto& worker : s.workers) {
    if (worker.joinable()) worker.join();
  }
}

}  // namespace mykestrix::runtime
