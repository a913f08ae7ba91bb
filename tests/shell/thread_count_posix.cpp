#include "tests/shell/thread_count.h"

#include <filesystem>

namespace mykestrix::test {

// Linux lists a process's threads in /proc/self/task.
std::optional<std::size_t> thread_count() {
  std::error_code ec;
  std::filesystem::directory_iterator tasks("/proc/self/task", ec);
  if (ec) return std::nullopt;
  std::size_t count = 0;
  for (const auto& entry : tasks) {
    (void)entry;
    ++count;
  }
  return count;
}

}  // namespace mykestrix::test
