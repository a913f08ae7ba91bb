#pragma once
// The fork/exec core shared by run_process, spawn_detached and shell_execute.
#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace mykestrix::platform::detail {

// Everything the child needs, prepared before fork (the child may only make
// async-signal-safe calls).
struct SpawnPlan {
  std::string path;               // the resolved program file
  std::vector<std::string> argv;  // argv[0] is the program as the caller named it
  std::vector<std::string> env;   // NAME=value entries
  std::string cwd;                // empty: inherit
};

// Resolves the program and working folder and builds argv and the environment
// (inherited, minus removals, plus overrides, plus MYKESTRIX_CREATION_FLAGS).
std::expected<SpawnPlan, SysError> make_spawn_plan(const ProcessOptions& options);

// The child's standard descriptors; -1 means /dev/null. `exit_code_fd`, when >= 0, reaches
// the child as descriptor 3 (see MYKESTRIX_EXIT_CODE_FD in process.h).
struct ChildFds {
  int in = -1;
  int out = -1;
  int err = -1;
  int exit_code_fd = -1;
};

// Starts the child and answers its pid once it runs the program (or why it could not).
std::expected<pid_t, SysError> spawn_child(const SpawnPlan& plan, const ChildFds& fds);

// Starts the program as a grandchild that nobody has to reap (in a new session) and
// answers its pid.
std::expected<pid_t, SysError> spawn_orphan(const SpawnPlan& plan, const ChildFds& fds);

// The start time of `pid`, also while it is a zombie not yet reaped (a child that ended at
// once still has one).
std::optional<std::uint64_t> any_start_time(std::uint32_t pid);

// Ends `root` and every process below it (SIGKILL), as a job object's end would.
void kill_tree(std::uint32_t root);

// The descriptor number a child sees the exit-code pipe as.
inline constexpr int CHILD_EXIT_CODE_FD = 3;

}  // namespace mykestrix::platform::detail
