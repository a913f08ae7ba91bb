// ShellExecuteW on this machine: "runas" and "open" start the program directly (the
// parameter text split as one Windows command line); URLs and documents are recorded.
//
// The program is started directly: the parameter text is split by split_windows_command_line
// into the program's arguments, and the environment is passed on (MYKESTRIX_MACHINE,
// MYKESTRIX_PIPE_DIR, ...); SW_HIDE reaches it as the creation flag CREATE_NO_WINDOW. The
// profile switch `"elevation": "denied"` in machine.json makes "runas" fail with
// SE_ERR_ACCESSDENIED, as a declined prompt does. "open" on a URL or a document is recorded as
// one JSON line in `<profile>/opened.log` instead of launching a browser or viewer (the answer
// is then 0); "open" on an executable starts it.
//
// A process runs elevated when it was started through shell_execute "runas" or by a process
// that runs elevated (the mark `MYKESTRIX_ELEVATED=1` travels in the environment, as a token
// passes to children), or when the profile's machine.json says `"elevated": true` for every
// process.
#include "platform/elevation.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/common/text_util.h"
#include "platform/machine.h"
#include "platform/process.h"

namespace mykestrix::platform {

namespace {

using detail::ascii_lower;

// The environment mark of an elevated process: inherited by the processes it starts.
constexpr const char* ELEVATED_MARK = "MYKESTRIX_ELEVATED";

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// "https://…", "mailto:…", "ms-settings:…": a scheme of two or more characters and a
// colon. One letter and a colon is a drive.
bool is_url(std::string_view file) {
  const auto colon = file.find(':');
  if (colon == std::string_view::npos || colon < 2) return false;
  auto scheme_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
  };
  for (std::size_t i = 0; i < colon; ++i) {
    if (!scheme_char(file[i])) return false;
  }
  return true;
}

ShellExecuteError se_error(std::int32_t code, std::string message) {
  return ShellExecuteError{code, std::move(message)};
}

std::expected<std::uint32_t, ShellExecuteError> record_open(const ShellExecuteRequest& request,
                                                            const std::string& verb) {
  nlohmann::json line = {
      {"verb", verb}, {"file", request.file}, {"parameters", request.parameters}, {"directory", request.directory}};
  const std::string text = line.dump() + "\n";
  const std::string log = (machine_root() / "opened.log").string();
  // One write on an append-mode file keeps lines from different processes whole.
  const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(se_error(SE_ERR_ACCESSDENIED, "cannot record the open in " + log));
  const ssize_t n = ::write(fd, text.data(), text.size());
  ::close(fd);
  if (n != static_cast<ssize_t>(text.size()))
    return std::unexpected(se_error(SE_ERR_ACCESSDENIED, "cannot record the open in " + log));
  return 0u;
}

ShellExecuteError from_sys_error(const SysError& err) {
  switch (err.code) {
    case ERROR_FILE_NOT_FOUND:
      return se_error(SE_ERR_FNF, err.message);
    case ERROR_PATH_NOT_FOUND:
      return se_error(SE_ERR_PNF, err.message);
    case ERROR_ACCESS_DENIED:
      return se_error(SE_ERR_ACCESSDENIED, err.message);
    default:
      return se_error(SE_ERR_NOASSOC, err.message);
  }
}

}  // namespace

std::expected<std::uint32_t, ShellExecuteError> shell_execute(const ShellExecuteRequest& request) {
  const std::string verb = lower(request.verb);
  if (verb != "runas" && verb != "open" && !verb.empty()) {
    return std::unexpected(
        se_error(SE_ERR_NOASSOC, "No application is associated with the verb \"" + request.verb + "\"."));
  }
  if (request.file.empty()) return std::unexpected(se_error(SE_ERR_FNF, system_message(ERROR_FILE_NOT_FOUND)));
  if (verb != "runas" && is_url(request.file)) return record_open(request, verb.empty() ? "open" : verb);

  auto program = resolve_program(request.file);
  if (!program) {
    // An existing file that is not a program is a document: "open" hands it to its viewer;
    // there is nothing to start elevated.
    if (program.error().code == ERROR_ACCESS_DENIED) {
      if (verb != "runas") return record_open(request, verb.empty() ? "open" : verb);
      return std::unexpected(
          se_error(SE_ERR_NOASSOC, "No application is associated with \"" + request.file + "\" for elevation."));
    }
    return std::unexpected(from_sys_error(program.error()));
  }
  if (verb == "runas" && lower(machine_setting("elevation").value_or("")) == "denied") {
    return std::unexpected(se_error(SE_ERR_ACCESSDENIED, system_message(ERROR_ACCESS_DENIED)));
  }

  ProcessOptions options;
  // The program as the caller named it: it is argv[0], as in the command line Windows builds.
  options.program = request.file;
  options.args = split_windows_command_line(request.parameters);
  options.working_dir = request.directory;
  options.creation_flags = request.show_hidden ? CREATE_NO_WINDOW : 0;
  if (verb == "runas") options.env_set.emplace_back(ELEVATED_MARK, "1");
  auto pid = spawn_detached(options);
  if (!pid) return std::unexpected(from_sys_error(pid.error()));
  return *pid;
}

bool process_is_elevated() {
  const char* mark = std::getenv(ELEVATED_MARK);
  if (mark && std::string_view(mark) == "1") return true;
  return machine_setting("elevated").value_or("") == "true";
}

}  // namespace mykestrix::platform
