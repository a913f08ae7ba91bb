#include "gaming/launcher/process_utils.h"

#include <algorithm>

#include "platform/file_tree.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/process_priority.h"
#include "text/unicode.h"

namespace fs = std::filesystem;

namespace mykestrix::gaming {

namespace {

std::optional<platform::PriorityClass> priority_class(const std::string& lower) {
  using platform::PriorityClass;
  static const std::pair<std::string_view, PriorityClass> names[] = {
      {"idle", PriorityClass::Idle},     {"below_normal", PriorityClass::BelowNormal},
      {"normal", PriorityClass::Normal}, {"above_normal", PriorityClass::AboveNormal},
      {"high", PriorityClass::High},     {"realtime", PriorityClass::Realtime},
  };
  for (const auto& [name, value] : names)
    if (name == lower) return value;
  return std::nullopt;
}

std::vector<platform::ProcessEntry> process_table() {
  return platform::list_processes().value_or(std::vector<platform::ProcessEntry>{});
}

}  // namespace

AppResult<void> set_process_priority(std::uint32_t pid, const std::string& priority) {
  const auto wanted = priority_class(text::to_lower(priority));
  if (!wanted) return std::unexpected(AppError::invalid_input("priority", "Invalid priority: " + priority));
  auto process = platform::open_process_for_set_information(pid);
  if (!process) return std::unexpected(AppError::message("Failed to open process"));
  if (!platform::set_priority_class(*process, *wanted))
    return std::unexpected(AppError::message("Failed to set priority"));
  return {};
}

AppResult<void> set_process_affinity(std::uint32_t pid, const std::vector<std::uint32_t>& cores) {
  if (cores.empty()) return std::unexpected(AppError::invalid_input("cores", "No cores specified"));
  std::uint64_t mask = 0;
  for (std::uint32_t core : cores)
    if (core < 64) mask |= std::uint64_t{1} << core;
  auto process = platform::open_process_for_set_information(pid);
  if (!process) return std::unexpected(AppError::message("Failed to open process"));
  if (!platform::set_process_affinity_mask(*process, mask))
    return std::unexpected(AppError::message("Failed to set affinity"));
  return {};
}

bool is_process_running(std::uint32_t pid) {
  const auto table = process_table();
  return std::any_of(table.begin(), table.end(), [&](const auto& p) { return p.pid == pid; });
}

std::vector<std::string> kill_processes(const std::vector<std::string>& process_names) {
  const auto table = process_table();
  std::vector<std::string> killed;
  for (const std::string& requested : process_names) {
    const std::string lower = text::to_lower(requested);
    for (const auto& process : table) {
      const std::string name = text::to_lower(process.name);
      if (name != lower && name != lower + ".exe") continue;
      platform::ProcessOptions options;
      options.program = "taskkill";
      options.args = {"/PID", std::to_string(process.pid), "/F"};
      options.creation_flags = platform::CREATE_NO_WINDOW;
      (void)platform::run_process(options);  // whether it worked is not looked at
      killed.push_back(requested);
      break;
    }
  }
  return killed;
}

std::string powershell_single_quoted(std::string_view text) {
  std::string out = "'";
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '\'') {
      out += '\'';
    } else if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xE2 &&
               static_cast<unsigned char>(text[i + 1]) == 0x80 && static_cast<unsigned char>(text[i + 2]) >= 0x98 &&
               static_cast<unsigned char>(text[i + 2]) <= 0x9B) {
      // U+2018 to U+201B: E2 80 98 … E2 80 9B.
      const std::string quote = std::string(text.substr(i, 3));
      out += quote.substr(1) + quote;
      i += 2;
    }
  }
  out += '\'';
  return out;
}

std::string icon_script(std::string_view exe_path) {
  const std::string lines[] = {
      "Add-Type -AssemblyName System.Drawing",
      "$icon = [System.Drawing.Icon]::ExtractAssociatedIcon(" + powershell_single_quoted(exe_path) + ")",
      "if ($icon) {",
      "$bitmap = $icon.ToBitmap()",
      "$ms = New-Object System.IO.MemoryStream",
      "$bitmap.Save($ms, [System.Drawing.Imaging.ImageFormat]::Png)",
      "$bytes = $ms.ToArray()",
      "$base64 = [Convert]::ToBase64String($bytes)",
      "Write-Output $base64",
      "$ms.Dispose()",
      "$bitmap.Dispose()",
      "$icon.Dispose()",
      "}",
  };
  std::string script;
  for (const auto& line : lines) {
    if (!script.empty()) script += '\n';
    script += line;
  }
  return script;
}

AppResult<std::string> extract_exe_icon(const std::string& exe_path) {
  platform::ProcessOptions options;
  options.program = "powershell";
  options.args = {"-NoProfile", "-Command", icon_script(exe_path)};
  options.creation_flags = platform::CREATE_NO_WINDOW;
  auto out = platform::run_process(options);
  if (!out) return std::unexpected(AppError::io("Failed to run PowerShell", ErrorSource::os(out.error())));
  if (out->exit_code == 0) {
    const std::string base64 = std::string(text::trim(text::to_valid_utf8(out->stdout_text)));
    if (!base64.empty()) return "data:image/png;base64," + base64;
  }
  return std::unexpected(AppError::message("Failed to extract icon"));
}

AppResult<std::uint64_t> get_folder_size(const std::string& path) {
  const fs::path native = platform::to_native(path);
  std::error_code ec;
  const auto status = fs::status(native, ec);
  if (ec || !fs::exists(status)) return std::unexpected(AppError::path_not_found(path));
  return calculate_folder_size(native);
}

std::uint64_t calculate_folder_size(const fs::path& folder) { return platform::folder_file_bytes(folder); }

}  // namespace mykestrix::gaming
