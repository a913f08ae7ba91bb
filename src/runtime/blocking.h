#pragma once
// Blocking work of a command's task, run on the task runtime's blocking pool and waited for.
// A job that throws, or that the runtime drops while shutting down, ends as the AppError
// "{name} task failed: {why}", so a command always gets an answer.
#include <exception>
#include <future>
#include <memory>
#include <string>
#include <type_traits>

#include "error/app_error.h"
#include "platform/shell/task_runtime.h"

namespace mykestrix::runtime {

template <typename Fn>
auto run_blocking(shell::CommandTaskRuntime& runtime, std::string task_name, Fn job) -> std::invoke_result_t<Fn&> {
  using Result = std::invoke_result_t<Fn&>;
  auto promise = std::make_shared<std::promise<Result>>();
  std::future<Result> future = promise->get_future();
  runtime.spawn_blocking([promise, job = std::move(job), task_name]() mutable {
    try {
      promise->set_value(job());
    } catch (const std::exception& e) {
      promise->set_value(std::unexpected(AppError::task_failed(task_name, ErrorSource::text(e.what()))));
    } catch (...) {
      promise->set_value(std::unexpected(AppError::task_failed(task_name, ErrorSource::text("task panicked"))));
    }
  });
  try {
    return future.get();
  } catch (const std::future_error&) {
    return std::unexpected(AppError::task_failed(task_name, ErrorSource::text("task was cancelled")));
  }
}

}  // namespace mykestrix::runtime
