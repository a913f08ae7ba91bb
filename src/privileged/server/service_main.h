#pragma once
// The helper program's entry: single-instance mutex, command line, task runtime, parent
// watchdog, then the pipe server; the answer is the process's exit code:
//   0 help, normal end (and the watchdog and idle rule, which end the process themselves)
//   2 command-line error   3 no task runtime   4 the server failed   5 another instance runs
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace mykestrix::privileged {

inline constexpr const char* kServiceMutexName = "Global\\MyKestrixServiceSidecar";
inline constexpr std::chrono::seconds kParentCheckPeriod{2};
inline constexpr int kParentMissLimit = 3;

// `command_line` is the whole Windows command line, program name first.
int service_main(std::string_view command_line);

// The usage line and a line feed on standard output.
void print_usage();

// Checks at once and then every 2 s whether `parent_pid` is alive; after three misses in a
// row calls `on_absent` with "MyKestrix service parent process {pid} was absent for 3 checks;
// exiting" and returns (the helper's `on_absent` ends the process).
void watch_parent(std::uint32_t parent_pid, platform::Clock& clock, const std::function<bool(std::uint32_t)>& exists,
                  const std::function<void(const std::string&)>& on_absent);

}  // namespace mykestrix::privileged
