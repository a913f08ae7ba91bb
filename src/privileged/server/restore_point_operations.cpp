#include "privileged/server/restore_point_operations.h"

#include "privileged/server/hidden_command.h"

namespace mykestrix::privileged {

namespace {

std::expected<void, std::string> dropping_output(const std::expected<std::string, std::string>& run) {
  if (!run) return std::unexpected(run.error());
  return {};
}

// A UTF-8 sequence that PowerShell reads as a single quote: ' and U+2018 to U+201B.
std::size_t quote_length(std::string_view text) {
  if (!text.empty() && text.front() == '\'') return 1;
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xE2 && static_cast<unsigned char>(text[1]) == 0x80) {
    const auto last = static_cast<unsigned char>(text[2]);
    if (last >= 0x98 && last <= 0x9B) return 3;
  }
  return 0;
}

}  // namespace

std::string powershell_literal(std::string_view text) {
  std::string out = "'";
  while (!text.empty()) {
    if (const std::size_t n = quote_length(text); n > 0) {
      out.append(text.substr(0, n));
      out.append(text.substr(0, n));
      text.remove_prefix(n);
    } else {
      out += text.front();
      text.remove_prefix(1);
    }
  }
  return out + "'";
}

// -ErrorAction Stop makes a failed checkpoint or restore end the run with a failure, instead
// of the frequency statement after it deciding the exit code.
std::string create_restore_point_script(std::string_view description) {
  return "Checkpoint-Computer -Description " + powershell_literal(description) + " -ErrorAction Stop; " +
         std::string(CREATION_FREQUENCY_STATEMENT);
}

std::string restore_restore_point_script(std::uint32_t sequence_number) {
  return "Restore-Computer -SequenceNumber " + std::to_string(sequence_number) + " -ErrorAction Stop; " +
         std::string(CREATION_FREQUENCY_STATEMENT);
}

std::expected<void, std::string> enable_system_restore() {
  return dropping_output(run_hidden_powershell("Enable-ComputerRestore -Drive 'C:\\' -ErrorAction Stop"));
}

std::expected<void, std::string> create_restore_point(std::string_view description) {
  return dropping_output(run_hidden_powershell(create_restore_point_script(description)));
}

std::expected<void, std::string> restore_restore_point(std::uint32_t sequence_number) {
  return dropping_output(run_hidden_powershell(restore_restore_point_script(sequence_number)));
}

std::expected<void, std::string> delete_all_restore_points() {
  if (auto deleted = run_hidden_command("vssadmin", {"delete", "shadows", "/all", "/quiet"}); !deleted)
    return std::unexpected(deleted.error());
  return dropping_output(run_hidden_powershell(CREATION_FREQUENCY_STATEMENT));
}

}  // namespace mykestrix::privileged
