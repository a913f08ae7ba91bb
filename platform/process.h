#pragma once
// Child processes, as Windows programs use them: a program with an argument vector (never
// one command string), creation flags, a working folder, environment changes and stdin
// text; wait and capture stdout/stderr and the 32-bit exit code, or start detached.
//
// Program resolution: Windows path text maps through to_native; a bare tool name
// ("powershell.exe", "taskkill") is found where Windows keeps it, in the profile's
// C:\Windows\System32 (the name, then the name + ".exe"), then C:\Windows, then PATH.
//
// On this machine:
// - the creation flags reach the child in `MYKESTRIX_CREATION_FLAGS` ("0x%08X"), so tests
//   and fakes can see them;
// - a Linux exit status holds 8 bits, so a child that wants to report a full 32-bit exit
//   code calls exit_process(), which also writes it to the descriptor that run_process()
//   names in `MYKESTRIX_EXIT_CODE_FD`; run_process() uses that value when its low byte
//   agrees with the exit status;
// - a child killed by signal N answers EXIT_CODE_SIGNALED | N (e.g. 0xC000010F for
//   SIGTERM), an NTSTATUS-like error code no ordinary exit gives.
// Only descriptors 0-2 (and the exit-code one) reach a child, as Windows passes no handles
// unless asked.
#include <charconv>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/sys_error.h"

namespace mykestrix::platform {

inline constexpr std::uint32_t CREATE_NEW_CONSOLE = 0x00000010;
inline constexpr std::uint32_t DETACHED_PROCESS = 0x00000008;
inline constexpr std::uint32_t CREATE_NEW_PROCESS_GROUP = 0x00000200;
inline constexpr std::uint32_t CREATE_NO_WINDOW = 0x08000000;

inline constexpr std::uint32_t EXIT_CODE_SIGNALED = 0xC0000100;

struct ProcessOptions {
  std::string program;            // Windows path text, a path of this machine, or a bare tool name
  std::vector<std::string> args;  // the arguments after the program (argv[1..])
  std::string working_dir;        // Windows path text or a path of this machine; empty: inherit
  // Environment changes; names compare case-insensitively, as on Windows.
  std::vector<std::pair<std::string, std::string>> env_set;  // added or replaced
  std::vector<std::string> env_remove;                       // removed from the inherited set
  std::uint32_t creation_flags = 0;
  std::optional<std::string> stdin_text;  // nullopt: the child reads an empty stdin
  // run_process only: past this, the child and its descendants are ended and the run fails
  // with ERROR_TIMEOUT. nullopt: no limit.
  std::optional<std::chrono::milliseconds> time_limit;
};

struct ProcessOutput {
  std::uint32_t exit_code = 0;
  std::string stdout_text;
  std::string stderr_text;
};

// Runs the program and waits for it; stdin is written and stdout/stderr read concurrently,
// so large outputs never deadlock. Errors: ERROR_FILE_NOT_FOUND (program missing),
// ERROR_PATH_NOT_FOUND (working folder missing), ERROR_ACCESS_DENIED (not executable).
std::expected<ProcessOutput, SysError> run_process(const ProcessOptions& options);

// A program started by spawn_watched: its pid with its start time, which together name
// this one process even after the pid is reused.
struct WatchedStart {
  std::uint32_t pid = 0;
  std::uint64_t start_time = 0;
};

// How a watched program ended: its 32-bit exit code and the last few kilobytes it wrote to
// standard error.
struct WatchedExit {
  std::uint32_t exit_code = 0;
  std::string stderr_tail;
};

// Starts the program as a child of this process without waiting for it. This process
// reaps it when it ends (no zombie is left) and then calls `on_exit` on a thread of its own.
// stdin reads empty, stdout is inherited; stderr is passed on to this process's stderr as
// it comes, and its tail is kept for `on_exit`. The child is not ended when this process
// exits.
std::expected<WatchedStart, SysError> spawn_watched(const ProcessOptions& options,
                                                    std::function<void(const WatchedExit&)> on_exit);

// Starts the program without waiting and answers its process id (the program's own, not a
// wrapper's). Nothing needs to wait for it: no zombie is left behind. stdin reads empty,
// stdout and stderr are inherited.
std::expected<std::uint32_t, SysError> spawn_detached(const ProcessOptions& options);

// The file that `program` names, by the resolution rules above.
std::expected<std::filesystem::path, SysError> resolve_program(std::string_view program);

// A bare tool name looked up in the profile's System32, then Windows folder, then
// System32\WindowsPowerShell\v1.0 (which Windows' PATH holds), then PATH.
std::optional<std::filesystem::path> find_windows_tool(std::string_view name);

// The system folder (GetSystemDirectoryW) joined with a tool's file name, as Windows path
// text: where a program running elevated takes the tools it names bare, never from a search
// path that others can write to. ".exe" is added to a name without a "."; powershell.exe is
// in the folder's WindowsPowerShell\v1.0. nullopt when the name holds a folder part or no
// such file exists.
std::optional<std::string> system_tool_path(std::string_view name);

// Ends this process with a 32-bit exit code (see above). Flushes stdout and stderr.
[[noreturn]] void exit_process(std::uint32_t code);

struct ProcessEntry {
  std::uint32_t pid = 0;
  std::uint32_t parent_pid = 0;
  std::string name;              // the program's file name, e.g. "powershell.exe"
  std::string exe_path;          // the program's full path; empty when it cannot be read
  std::uint64_t start_time = 0;  // see process_start_time
};

// The running processes (an ended one that is not reaped yet is left out).
std::expected<std::vector<ProcessEntry>, SysError> list_processes();
bool process_exists(std::uint32_t pid);  // false for ended processes not yet reaped too
// When the running process `pid` started, as a value that only compares (equal values:
// the same process); nullopt when no such process runs (ended ones not yet reaped too).
std::optional<std::uint64_t> process_start_time(std::uint32_t pid);
// Ends the process at once (as TerminateProcess). ERROR_INVALID_PARAMETER: no such
// process; ERROR_ACCESS_DENIED: not allowed.
std::expected<void, SysError> kill_process(std::uint32_t pid);
std::uint32_t current_process_id();

// A process id in decimal, the whole text ("12"; not "", "-1", "+1", "0x1" or "1 ").
inline std::optional<std::uint32_t> parse_pid(std::string_view text) {
  std::uint32_t pid = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return pid;
}
// The full path of the running program.
std::filesystem::path current_executable();

// Windows command-line text, by the rules the C runtime and CommandLineToArgvW read back:
// an argument with blanks, tabs or quotes (or an empty one) is put in quotes; backslashes
// before a quote and before the closing quote are doubled; a quote becomes \".
std::string quote_windows_arg(std::string_view arg);
std::string join_windows_command_line(const std::vector<std::string>& args);
// The inverse (CommandLineToArgvW rules for the arguments): 2n backslashes + quote give n
// backslashes and toggle quoting; 2n+1 backslashes + quote give n backslashes and a
// literal quote; "" inside quotes gives one quote; other backslashes are literal.
std::vector<std::string> split_windows_command_line(std::string_view text);

}  // namespace mykestrix::platform
