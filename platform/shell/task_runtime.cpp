// The one translation unit that includes Asio.
#include "platform/shell/task_runtime.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>
#include <fmt/format.h>

#include "platform/log/log.h"

namespace mykestrix::shell {
namespace {

thread_local bool runtime_thread = false;

constexpr std::string_view RUNTIME_LOG_TARGET = "mykestrix_shell::runtime";

class AsioRuntime final : public CommandTaskRuntime {
 public:
  AsioRuntime(std::size_t workers, std::size_t blocking) : workers_(workers), blocking_(blocking) {}
  ~AsioRuntime() override { shutdown(); }

  void spawn(std::function<void()> task) override {
    if (stopped_) return;
    asio::post(workers_, guard(std::move(task)));
  }
  void spawn_blocking(std::function<void()> task) override {
    if (stopped_) return;
    asio::post(blocking_, guard(std::move(task)));
  }
  void spawn_after(std::chrono::milliseconds delay, std::function<void()> task) override {
    if (stopped_) return;
    auto timer = std::make_shared<asio::steady_timer>(workers_, delay);
    timer->async_wait([timer, task = guard(std::move(task))](const std::error_code& ec) {
      if (!ec) task();
    });
  }
  void shutdown() override {
    std::lock_guard lock(shutdown_mutex_);
    if (joined_) return;
    stopped_ = true;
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
  asio::thread_pool workers_;
  asio::thread_pool blocking_;
  std::atomic<bool> stopped_{false};
  std::mutex shutdown_mutex_;
  bool joined_ = false;
};

}  // namespace

bool on_runtime_thread() { return runtime_thread; }

std::unique_ptr<CommandTaskRuntime> make_task_runtime(std::size_t workers, std::size_t blocking) {
  if (workers == 0) workers = std::max(2u, std::thread::hardware_concurrency());
  if (blocking == 0) blocking = 1;
  return std::make_unique<AsioRuntime>(workers, blocking);
}

}  // namespace mykestrix::shell
