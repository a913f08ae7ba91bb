#pragma once
// Runs a function on a new thread with a stack of the given size and waits for it (the
// application context is built on an 8 MiB stack). Fails when the thread cannot be
// created; an exception that escapes `body` is reported as a failure, not rethrown.
#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace mykestrix::shell {

struct ThreadFailure {
  enum class Kind { CannotCreate, Panicked };
  Kind kind;
  std::string message;
};

std::expected<void, ThreadFailure> run_on_thread_with_stack(std::size_t stack_bytes, const std::string& name,
                                                            const std::function<void()>& body);

}  // namespace mykestrix::shell
