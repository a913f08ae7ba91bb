#include "platform/shell/big_stack_thread.h"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include <fmt/format.h>

namespace mykestrix::shell {
namespace {

struct Job {
  const std::function<void()>* body;
  std::string name;
  std::optional<std::string> panic;
};

void* thread_main(void* arg) {
  auto* job = static_cast<Job*>(arg);
  // Linux keeps 15 characters of a thread name.
  pthread_setname_np(pthread_self(), job->name.substr(0, 15).c_str());
  try {
    (*job->body)();
  } catch (const std::exception& e) {
    job->panic = e.what();
  } catch (...) {
    job->panic = "unknown exception";
  }
  return nullptr;
}

}  // namespace

std::expected<void, ThreadFailure> run_on_thread_with_stack(std::size_t stack_bytes, const std::string& name,
                                                            const std::function<void()>& body) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0)
    return std::unexpected(ThreadFailure{ThreadFailure::Kind::CannotCreate, std::strerror(rc)});
  if (int rc = pthread_attr_setstacksize(&attr, stack_bytes); rc != 0) {
    pthread_attr_destroy(&attr);
    return std::unexpected(ThreadFailure{ThreadFailure::Kind::CannotCreate, std::strerror(rc)});
  }
  Job job{&body, name, std::nullopt};
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, thread_main, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) return std::unexpected(ThreadFailure{ThreadFailure::Kind::CannotCreate, std::strerror(rc)});
  pthread_join(thread, nullptr);
  if (job.panic) return std::unexpected(ThreadFailure{ThreadFailure::Kind::Panicked, *job.panic});
  return {};
}

}  // namespace mykestrix::shell
