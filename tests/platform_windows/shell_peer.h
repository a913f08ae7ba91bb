#pragma once
// The shell peer program of the shell-execute, process-information and priority cases, and
// the test's side of it.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace mykestrix::test {

// The peer program's full path.
std::filesystem::path shell_peer();

// A named event that a child sets once it runs; closed when it goes.
class ReadyEvent {
 public:
  ReadyEvent();
  ReadyEvent(const ReadyEvent&) = delete;
  ReadyEvent& operator=(const ReadyEvent&) = delete;
  ~ReadyEvent();

  const std::wstring& name() const { return name_; }
  // Whether the child set it within `limit`.
  bool wait(std::chrono::seconds limit = std::chrono::seconds(30)) const;

 private:
  std::wstring name_;
  void* event_ = nullptr;
};

// Waits until the process with this id has ended; false when it still runs after `limit`.
// A process that cannot be opened any more has ended already.
bool ended_within(std::uint32_t pid, std::chrono::seconds limit = std::chrono::seconds(30));

}  // namespace mykestrix::test
