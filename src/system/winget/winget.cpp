#include "system/winget/winget.h"

#include "json/utf8.h"
#include "platform/log/log.h"
#include "platform/process.h"
#include "system/exit_status.h"
#include "text/unicode.h"

namespace mykestrix::system {

namespace {

constexpr std::string_view LOG_TARGET = "mykestrix_lib::system::winget";

std::string decoded_trimmed(std::string_view bytes) { return std::string(text::trim(json::decode_utf8_lossy(bytes))); }

platform::ProcessOptions winget_options(std::vector<std::string> args) {
  platform::ProcessOptions options;
  options.program = "winget";
  options.args = std::move(args);
  options.creation_flags = platform::CREATE_NO_WINDOW;
  return options;
}

bool allowed_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

}  // namespace

bool is_valid_winget_id(std::string_view id) {
  if (id.empty()) return false;
  // A leading "-" would make winget read the identifier as one of its switches.
  if (id.front() == '-') return false;
  if (id.front() == '.' || id.back() == '.' || id.find("..") != std::string_view::npos) return false;
  for (char c : id)
    if (!allowed_byte(c)) return false;
  return true;
}

std::vector<std::string> winget_install_args(const std::string& id) {
  return {"install", id, "--silent", "--accept-package-agreements", "--accept-source-agreements"};
}

std::vector<std::string> winget_uninstall_args(const std::string& id) { return {"uninstall", id, "--silent"}; }

std::vector<std::string> winget_list_args() {
  return {"list", "--disable-interactivity", "--accept-source-agreements"};
}

AppResult<std::string> run_winget(const std::vector<std::string>& args) {
  auto output = platform::run_process(winget_options(args));
  if (!output) return std::unexpected(AppError::io("Failed to execute winget", ErrorSource::os(output.error())));
  const std::string out = decoded_trimmed(output->stdout_text);
  const std::string err = decoded_trimmed(output->stderr_text);
  if (output->exit_code != 0) {
    // winget's own explanation on standard output is dropped: the status code says it.
    if (!err.empty()) return std::unexpected(AppError::owned_message(err));
    return std::unexpected(AppError::owned_message("winget failed with status " + exit_status_text(output->exit_code)));
  }
  if (!err.empty()) log::warn(LOG_TARGET, "winget stderr output: " + err);
  return out;
}

AppResult<bool> winget_available() {
  auto output = platform::run_process(winget_options({"--version"}));
  if (!output)
    return std::unexpected(AppError::io("Failed to check winget availability", ErrorSource::os(output.error())));
  return output->exit_code == 0;
}

}  // namespace mykestrix::system
