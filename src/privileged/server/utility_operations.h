#pragma once
// The fixed system utilities, the Windows Memory Diagnostic and process termination, carried
// out elevated for the application.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace mykestrix::privileged {

// The PowerShell script of a utility identifier (exact, case-sensitive); nullopt for
// "temp-cleanup", which the helper carries out itself, and for identifiers it does not know.
std::optional<std::string_view> system_utility_script(std::string_view command_id);

// The utility's whole output, untrimmed; "Invalid input for system utility: Unknown system
// utility" for an identifier outside the table.
std::expected<std::string, std::string> run_system_utility(std::string_view command_id);

// Starts MdSched.exe from the system folder with its window shown, without waiting.
std::expected<std::string, std::string> schedule_memory_diagnostic();

// taskkill /PID {pid} /F; true when it ended with exit code 0.
std::expected<bool, std::string> kill_process(std::uint32_t pid);

}  // namespace mykestrix::privileged
