#include "system/windows/windows_info.h"

#include <fmt/format.h>

#include "json/debug.h"
#include "json/utf8.h"
#include "platform/environment.h"
#include "platform/log/log.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "system/powershell.h"
#include "text/unicode.h"

namespace mykestrix::system {

namespace {

// Length of the valid UTF-8 sequence at the start of `bytes`, 0 when it is not one.
std::size_t valid_sequence(std::string_view bytes) {
  for (std::size_t n = 1; n <= 4 && n <= bytes.size(); ++n) {
    if (json::is_valid_utf8(bytes.substr(0, n))) return n;
  }
  return 0;
}

// The raw value quoted, valid text escaped as a debug string and every byte that is not UTF-8
// written as \xHH, so the message shows exactly what the variable holds.
std::string quoted_raw(std::string_view bytes) {
  std::string out = "\"";
  std::string run;
  auto flush = [&] {
    if (run.empty()) return;
    const std::string quoted = json::debug_string(run);
    out.append(quoted, 1, quoted.size() - 2);
    run.clear();
  };
  while (!bytes.empty()) {
    const std::size_t n = valid_sequence(bytes);
    if (n == 0) {
      flush();
      out += fmt::format("\\x{:02X}", static_cast<unsigned char>(bytes.front()));
      bytes.remove_prefix(1);
    } else {
      run.append(bytes.substr(0, n));
      bytes.remove_prefix(n);
    }
  }
  flush();
  return out + "\"";
}

}  // namespace

AppResult<std::string> computer_name() {
  const std::optional<std::string> value = platform::get_env("COMPUTERNAME");
  constexpr std::string_view prefix = "Failed to read COMPUTERNAME environment variable: ";
  if (!value) return std::unexpected(AppError::owned_message(std::string(prefix) + "environment variable not found"));
  if (!json::is_valid_utf8(*value)) {
    return std::unexpected(AppError::owned_message(
        std::string(prefix) + "environment variable was not valid unicode: " + quoted_raw(*value)));
  }
  return *value;
}

AppResult<std::string> documents_dir() {
  auto folder = platform::lookup_known_folder(platform::KnownFolder::Documents);
  if (!folder) return std::unexpected(AppError::resource_not_found("Documents directory not found"));
  return json::decode_utf8_lossy(*folder);
}

AppResult<void> open_in_explorer(std::string_view path) {
  platform::ProcessOptions options;
  options.program = "explorer.exe";
  options.args = {std::string(path)};
  options.creation_flags = platform::CREATE_NO_WINDOW;
  auto started = platform::spawn_detached(options);
  if (!started) return std::unexpected(AppError::io("Failed to open path", ErrorSource::os(started.error())));
  return {};
}

AppResult<std::string> run_typed_powershell(std::string_view script) {
  log::write(log::Level::Debug, WINDOWS_LOG_TARGET, "Executing typed PowerShell script");
  auto run = start_powershell(script);
  if (!run) {
    const ErrorSource source = ErrorSource::os(run.error());
    log::error(WINDOWS_LOG_TARGET, "PowerShell execution failed: " + source.message);
    return std::unexpected(AppError::io("Failed to execute PowerShell", source));
  }
  return powershell_answer(*run, WINDOWS_LOG_TARGET);
}

bool reads_as_true(std::string_view answer) {
  const std::string_view word = text::trim(answer);
  if (word.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    char c = word[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != "true"[i]) return false;
  }
  return true;
}

}  // namespace mykestrix::system
