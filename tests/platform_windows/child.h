#pragma once
// Child processes for the Windows platform tests, started with CreateProcessW directly (the
// process facility is not what these tests are about). Every wait is bounded.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace mykestrix::test {

struct ChildResult {
  std::uint32_t exit_code = 0;
  std::string output;  // standard output and error, as written
};

// Runs one command line to its end with its output in a file; a child still running after
// `limit` is ended and the test fails with the command named.
ChildResult run_child(const std::wstring& command_line, std::chrono::seconds limit = std::chrono::seconds(30));

// A child left running while the test goes on (its output is not kept).
class RunningChild {
 public:
  explicit RunningChild(const std::wstring& command_line);
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;
  // Ends the child if it still runs.
  ~RunningChild();

  bool started() const { return process_ != nullptr; }
  // The child's process id (0 when it did not start).
  std::uint32_t pid() const;
  // The exit code once the child has ended within `limit`; the test fails otherwise.
  std::uint32_t wait(std::chrono::seconds limit = std::chrono::seconds(30));
  // TerminateProcess, as a crash ends a program, then waits for it to be gone.
  void kill();

 private:
  void* process_ = nullptr;
};

// The folder of the running test program, where the peer program and DLLs are built.
std::filesystem::path program_folder();

// A quoted path for a command line.
std::wstring quoted(const std::filesystem::path& path);

// A name no other test run uses at the same time: the prefix, the process id and a count.
std::string unique_name(const std::string& prefix);

}  // namespace mykestrix::test
