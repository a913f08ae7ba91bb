#pragma once
// mykestrix-invoke run as a child on the current test machine profile.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/test_machine.h"

namespace mykestrix::test {

struct InvokeRun {
  std::uint32_t code = 0;
  std::vector<nlohmann::json> answers;  // {"ok": …} or {"err": …}, one per command
  std::string err;
};

// Runs `commands` (name, JSON text of the arguments) in order, each bounded by 20 s.
InvokeRun invoke(const std::vector<std::pair<std::string, std::string>>& commands,
                 std::vector<std::pair<std::string, std::string>> env = {});

// The application's back-end log file in the profile.
std::filesystem::path backend_log(const TestMachine& machine);

// Where Windows keeps powershell.exe (the program search covers it).
std::filesystem::path powershell_folder(const TestMachine& machine);

// A PowerShell stand-in that writes raw bytes (not UTF-8) to standard output and error and
// exits with `code`: a shell script, as the recording fake's scripts hold only text.
void install_raw_powershell(const TestMachine& machine, const std::string& out_octal, const std::string& err_octal,
                            int code);

}  // namespace mykestrix::test
