#pragma once
// The task runtime of asynchronous commands: worker threads for tasks, a separate
// blocking pool for work that waits (processes, pipes, files), and timers. Handles are
// never returned: a task is started and forgotten. Thread-safe.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace mykestrix::shell {

class CommandTaskRuntime {
 public:
  virtual ~CommandTaskRuntime() = default;
  virtual void spawn(std::function<void()> task) = 0;
  virtual void spawn_blocking(std::function<void()> task) = 0;
  virtual void spawn_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
  // Waits for every started task to end and stops the threads; later spawns are dropped.
  virtual void shutdown() = 0;
};

// True on a thread of any task runtime (a runtime must not be shut down from its own thread).
bool on_runtime_thread();

// At most `workers` task threads (0: the number of processors) and `blocking` threads for
// blocking work, each pool's threads started as its work first needs them; delayed tasks wait
// on one timer thread, started by the first delay. Shutting down waits for the pending delays.
std::unique_ptr<CommandTaskRuntime> make_task_runtime(std::size_t workers = 0, std::size_t blocking = 8);

}  // namespace mykestrix::shell
