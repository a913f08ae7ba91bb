#pragma once
// Runs a program as a real child process and collects what it writes.

#include <string>
#include <sys/types.h>
#include <vector>

namespace kxmirror::testing {

struct child_result {
  int exit_code = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs argv with stdin from stdin_data, stdout and stderr on pipes. extra_env entries
// ("NAME=value") are added to this process's environment.
child_result run_child(const std::vector<std::string>& argv, const std::string& stdin_data = "",
                       const std::vector<std::string>& extra_env = {});

// Runs argv on a pseudo-terminal of the given size (stdin, stdout and stderr on it);
// returns everything written to it (line ends as the terminal turns them, "\r\n").
// With stderr_to_null, standard error goes to /dev/null instead.
child_result run_in_pty(const std::vector<std::string>& argv, unsigned cols, bool stderr_to_null = false);

// A started child with pipes to its stdin and from its stdout and stderr (merged).
struct running_child {
  pid_t pid = -1;
  int in_fd = -1;
  int out_fd = -1;
};
running_child start_child(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {});
// Reads from fd until the text appears or timeout_ms passes; returns what was read.
std::string read_until(int fd, const std::string& needle, int timeout_ms);
// True when the child exited within timeout_ms; sets exit_code.
bool wait_child(pid_t pid, int timeout_ms, int* exit_code);

}  // namespace kxmirror::testing
