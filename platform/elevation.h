#pragma once
// ShellExecuteW as the application uses it: "runas" (start elevated) and "open". The
// parameter text is one Windows command line; the answer is the started program's own
// process id. A declined elevation prompt fails with SE_ERR_ACCESSDENIED.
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
  bool show_hidden = false;  // SW_HIDE, else SW_SHOWNORMAL
};

struct ShellExecuteError {
  std::int32_t code = 0;  // <= 32, as ShellExecuteW answers
  std::string message;
};

// The started program's process id; 0 when nothing was started (a document or URL handed to
// a program that already runs).
std::expected<std::uint32_t, ShellExecuteError> shell_execute(const ShellExecuteRequest& request);

// Whether this process runs with an administrator's full token.
bool process_is_elevated();

}  // namespace mykestrix::platform
