#include "privileged/server/hidden_command.h"

#include <filesystem>
#include <optional>

#include "json/utf8.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "system/exit_status.h"
#include "text/unicode.h"

namespace mykestrix::privileged {

namespace {

bool names_a_folder(std::string_view program) {
  return program.find('\\') != std::string_view::npos || program.find('/') != std::string_view::npos ||
         (program.size() >= 2 && program[1] == ':');
}

bool ends_with_exe(std::string_view name) {
  if (name.size() < 4) return false;
  std::string tail(name.substr(name.size() - 4));
  for (char& c : tail) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return tail == ".exe";
}

// The file to start, or nullopt for a bare name the system folder lacks.
std::optional<std::string> program_file(std::string_view program) {
  if (!names_a_folder(program)) return platform::system_tool_path(program);
  if (!ends_with_exe(program)) {
    std::string with_exe = std::string(program) + ".exe";
    std::error_code ec;
    if (std::filesystem::is_regular_file(platform::to_native(with_exe), ec)) return with_exe;
  }
  return std::string(program);
}

}  // namespace

std::expected<std::string, std::string> run_hidden_command(std::string_view program,
                                                           const std::vector<std::string>& arguments) {
  const std::string name(program);
  const std::optional<std::string> file = program_file(program);
  if (!file) return std::unexpected("failed to run " + name + ": program not found");
  platform::ProcessOptions options;
  options.program = *file;
  options.args = arguments;
  options.creation_flags = platform::CREATE_NO_WINDOW;
  options.stdin_text = std::string();
  auto finished = platform::run_process(options);
  if (!finished) return std::unexpected("failed to run " + name + ": " + finished.error().display());

  std::string output = json::decode_utf8_lossy(finished->stdout_text);
  const std::string errors = json::decode_utf8_lossy(finished->stderr_text);
  if (!errors.empty()) {
    if (!output.empty()) output += '\n';
    output += errors;
  }
  if (finished->exit_code != 0) {
    return std::unexpected(name + " failed with status " + system::exit_status_text(finished->exit_code) + ": " +
                           std::string(text::trim(output)));
  }
  return output;
}

std::expected<std::string, std::string> run_hidden_powershell(std::string_view script) {
  return run_hidden_command("powershell.exe", {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass",
                                               "-Command", std::string(script)});
}

}  // namespace mykestrix::privileged
