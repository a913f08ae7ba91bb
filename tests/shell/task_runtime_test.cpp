// The task runtime keeps its threads when a task throws, and says so in the log; it starts
// its threads as the work needs them, up to its limits; delayed tasks run in the order they
// fall due, and shutting down waits for them.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/log/log.h"
#include "platform/shell/task_runtime.h"
#include "tests/shell/thread_count.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace mykestrix::shell {
namespace {

using test::thread_count;

TEST(TaskRuntime, ATaskThatThrowsIsLoggedAndTheNextTaskStillRuns) {
  struct Case {
    const char* name;
    std::function<void()> task;
    std::string record;
  };
  const Case cases[] = {
      {"an exception", [] { throw std::runtime_error("the disk went away"); },
       "[mykestrix_shell::runtime][ERROR] a task failed: the disk went away"},
      {"something else", [] { throw 7; },
       "[mykestrix_shell::runtime][ERROR] a task failed with an error that is not an exception"},
  };
  for (const auto& c : cases) {
    test::TempDir dir("mk-runtime");
    const int owner = 0;
    log::Settings settings;
    settings.targets.push_back({log::Target::Kind::Folder, "runtime", dir.path()});
    auto opened = log::open(settings, &owner);
    ASSERT_TRUE(opened) << opened.error();

    auto runtime = make_task_runtime(1, 1);
    std::atomic<bool> next_ran{false};
    runtime->spawn(c.task);
    runtime->spawn([&] { next_ran = true; });
    runtime->shutdown();  // waits for both
    log::close(&owner);

    EXPECT_TRUE(next_ran) << c.name;
    const std::string text = test::read_file(dir.path() / "runtime.log");
    EXPECT_NE(text.find(c.record), std::string::npos) << c.name << ": the log holds\n" << text;
  }
}

// The thread count once it is `expected`, or what it still is after a bound: a joined thread
// can stay listed for a moment after the join returns.
std::size_t thread_count_once(std::size_t expected) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::size_t count = *thread_count();
  while (count != expected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    count = *thread_count();
  }
  return count;
}

// Tasks that stay running until released, counting how many have started.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0;
  int finished = 0;
  bool open = false;

  std::function<void()> task() {
    return [this] {
      std::unique_lock lock(mutex);
      ++started;
      changed.notify_all();
      changed.wait(lock, [&] { return open; });
      ++finished;
      changed.notify_all();
    };
  }
  bool wait_started(int count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return started >= count; });
  }
  bool wait_finished(int count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return finished >= count; });
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

TEST(TaskRuntime, ThreadsStartAsTheWorkNeedsThemAndNoMoreThanTheLimit) {
  if (!thread_count()) GTEST_SKIP() << "this system does not list a process's threads";
  constexpr std::size_t LIMIT = 3;
  struct Case {
    const char* name;
    void (*spawn)(CommandTaskRuntime&, std::function<void()>);
  };
  const Case cases[] = {
      {"tasks", [](CommandTaskRuntime& r, std::function<void()> t) { r.spawn(std::move(t)); }},
      {"blocking work", [](CommandTaskRuntime& r, std::function<void()> t) { r.spawn_blocking(std::move(t)); }},
  };
  const std::size_t before = *thread_count();
  for (const auto& c : cases) {
    ASSERT_EQ(thread_count_once(before), before) << c.name << ": threads left by the case before";
    auto runtime = make_task_runtime(LIMIT, LIMIT);
    EXPECT_EQ(*thread_count(), before) << c.name << ": threads started before any work";

    // Work that waits on other work gets threads up to the limit, and what is beyond it waits.
    Gate gate;
    for (std::size_t i = 0; i < LIMIT + 2; ++i) c.spawn(*runtime, gate.task());
    EXPECT_TRUE(gate.wait_started(LIMIT)) << c.name << ": " << LIMIT << " tasks should run at once";
    EXPECT_EQ(*thread_count(), before + LIMIT) << c.name << ": threads with more work queued than the limit";
    gate.release();
    EXPECT_TRUE(gate.wait_finished(LIMIT + 2)) << c.name << ": the queued work should run once threads are free";
    runtime->shutdown();
    EXPECT_EQ(thread_count_once(before), before) << c.name << ": threads left after the shutdown";
  }
}

TEST(TaskRuntime, DelayedTasksRunInTheOrderTheyFallDueAndTheShutdownWaitsForThem) {
  auto runtime = make_task_runtime(1, 1);
  std::mutex mutex;
  std::vector<int> ran;
  for (const int delay : {400, 0, 200}) {
    runtime->spawn_after(std::chrono::milliseconds(delay), [&, delay] {
      std::lock_guard lock(mutex);
      ran.push_back(delay);
    });
  }
  runtime->shutdown();
  EXPECT_EQ(ran, (std::vector<int>{0, 200, 400}));
}

}  // namespace
}  // namespace mykestrix::shell
