#pragma once
// ShellExecuteW as the application uses it: "runas" (start elevated) and "open".
//
// On this machine the program is started directly: the parameter text is one Windows
// command line, split by split_windows_command_line into the program's arguments, and the
// environment is passed on (MYKESTRIX_MACHINE, MYKESTRIX_PIPE_DIR, ...). The answer is the
// started program's own process id. The profile switch `"elevation": "denied"` in
// machine.json makes "runas" fail with SE_ERR_ACCESSDENIED, as a declined prompt does.
// "open" on a URL or a document is recorded as one JSON line in `<profile>/opened.log`
// instead of launching a browser or viewer; "open" on an executable starts it.
#include <cstdint>
#include <expected>
#include <string>

namespace mykestrix::platform {

// ShellExecuteW results of 32 or less are failures.
inline constexpr std::int32_t SE_ERR_FNF = 2;
inline constexpr std::int32_t SE_ERR_PNF = 3;
inline constexpr std::int32_t SE_ERR_ACCESSDENIED = 5;
inline constexpr std::int32_t SE_ERR_NOASSOC = 31;

struct ShellExecuteRequest {
  std::string verb;          // "runas", "open", or empty (the default action, i.e. open)
  std::string file;          // Windows path text, a path of this machine, a bare tool name or a URL
  std::string parameters;    // one Windows command-line text
  std::string directory;     // working folder; empty: inherit
  bool show_hidden = false;  // SW_HIDE: reaches the program as the creation flag CREATE_NO_WINDOW
};

struct ShellExecuteError {
  std::int32_t code = 0;  // <= 32, as ShellExecuteW answers
  std::string message;
};

// The started program's process id; 0 when nothing was started (a recorded open).
std::expected<std::uint32_t, ShellExecuteError> shell_execute(const ShellExecuteRequest& request);

// Whether this process runs with an administrator's full token. On this machine: it was
// started through shell_execute "runas" or by a process that runs elevated (the mark
// `MYKESTRIX_ELEVATED=1` travels in the environment, as a token passes to children), or the
// profile's machine.json says `"elevated": true` for every process.
bool process_is_elevated();

}  // namespace mykestrix::platform
