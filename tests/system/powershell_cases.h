#pragma once
// The cases of the commands that run PowerShell with the user's rights (the diagnostic reports,
// the administrator check, the Windows version, the current DNS servers), shared by their tests
// on Linux (a machine profile of the test's own) and on Windows (wine's own system folders).
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace mykestrix::test::powershell_cases {

inline nlohmann::json ok(nlohmann::json value) { return {{"ok", std::move(value)}}; }
inline nlohmann::json err(nlohmann::json value) { return {{"err", std::move(value)}}; }

// What every run gets before its script, the script being the one argument after them.
inline const std::vector<std::string> POWERSHELL_SWITCHES = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy",
                                                             "Bypass", "-Command"};

inline constexpr const char* BATTERY_SCRIPT =
    R"($outputFolder = "$env:USERPROFILE\Documents\MyKestrix\Diagnostics\"; )"
    R"(if (-not (Test-Path $outputFolder)) { New-Item -ItemType Directory -Path $outputFolder -Force | Out-Null }; )"
    R"($reportPath = "$outputFolder\battery-report-$(Get-Date -Format 'yyyyMMdd-HHmmss').html"; )"
    R"(powercfg /batteryreport /output "$reportPath"; )"
    R"(if (Test-Path "$reportPath") { Write-Output "$reportPath" } else { Write-Error "Failed to create battery report"; exit 1 })";
inline constexpr const char* SLEEP_STUDY_SCRIPT =
    R"($outputFolder = "$env:USERPROFILE\Documents\MyKestrix\Diagnostics\"; )"
    R"(if (-not (Test-Path $outputFolder)) { New-Item -ItemType Directory -Path $outputFolder -Force | Out-Null }; )"
    R"($reportPath = "$outputFolder\sleepstudy-$(Get-Date -Format 'yyyyMMdd-HHmmss').html"; )"
    R"(powercfg /sleepstudy /output "$reportPath"; )"
    R"(if (Test-Path "$reportPath") { Write-Output "$reportPath" } else { Write-Error "Failed to create sleep study report"; exit 1 })";

// The two reports: a battery report PowerShell saved, a sleep study it could not make.
inline const std::string REPORT_PATH =
    R"(C:\Users\tester\Documents\MyKestrix\Diagnostics\\battery-report-20261226-174501.html)";
inline nlohmann::json report_script() {
  return {{"answers",
           {{{"match", "/batteryreport"},
             {"stdout", "\r\nBattery life report saved to file path " + REPORT_PATH + ".\r\n" + REPORT_PATH + "\r\n"}},
            {{"match", "/sleepstudy"},
             {"stderr", "Write-Error: Failed to create sleep study report\r\n"},
             {"exit_code", 1}}}}};
}
inline const std::vector<nlohmann::json> REPORT_ANSWERS = {
    ok("Battery life report saved to file path " + REPORT_PATH + ".\r\n" + REPORT_PATH),
    err("Write-Error: Failed to create sleep study report"),
};

struct AnswerCase {
  const char* name;
  nlohmann::json answer;  // PowerShell's, for one run
  nlohmann::json expected;
};

// What a report command answers for what PowerShell wrote and its exit code.
inline const std::vector<AnswerCase> REPORT_ANSWER_CASES = {
    {"two lines among blank lines",
     {{"stdout", "\r\n\r\n  line one\r\nline two \r\n\r\n"}},
     ok("line one\r\nline two")},
    {"standard error only, exit 0", {{"stderr", "  careful \r\n"}}, ok("")},
    {"exit 3, standard error empty",
     {{"stdout", "dropped"}, {"exit_code", 3}},
     err("PowerShell command failed with status exit code: 3")},
    {"exit 3 with a message", {{"stderr", "\r\n the message \r\n"}, {"exit_code", 3}}, err("the message")},
    {"exit code with bit 31 set",
     {{"exit_code", 0xC0000005u}},
     err("PowerShell command failed with status exit code: 0xc0000005")},
};
// The whole line (its end is the system's).
inline const char* const REPORT_WARNING_LINE =
    "[mykestrix_lib::system::diagnostics][WARN] PowerShell command stderr output: careful";

inline constexpr const char* ADMIN_SCRIPT =
    "$principal = New-Object Security.Principal.WindowsPrincipal([Security.Principal.WindowsIdentity]::GetCurrent()); "
    "$principal.IsInRole([Security.Principal.WindowsBuiltInRole]::Administrator)";

// Only the word True is true, and a failure stays a failure.
inline const std::vector<AnswerCase> ADMIN_CASES = {
    {"True and a line break", {{"stdout", "True\r\n"}}, ok(true)},
    {"in capitals", {{"stdout", "TRUE"}}, ok(true)},
    {"False", {{"stdout", "False\r\n"}}, ok(false)},
    {"True with more letters", {{"stdout", "Truely"}}, ok(false)},
    {"empty output", nlohmann::json::object(), ok(false)},
    {"exit 1 without a message", {{"exit_code", 1}}, err("PowerShell command failed with status exit code: 1")},
};

inline constexpr const char* VERSION_SCRIPT = "[System.Environment]::OSVersion.Version.ToString()";

inline const std::string CURRENT_DNS_SCRIPT =
    "Get-DnsClientServerAddress | Where-Object { $_.ServerAddresses.Count -gt 0 } | ForEach-Object { "
    "$adapter = Get-NetAdapter -InterfaceIndex $_.InterfaceIndex -ErrorAction SilentlyContinue; "
    "if ($adapter) { Write-Host \"$($adapter.Name)|$($_.ServerAddresses -join ',')\" } }";

struct DnsCase {
  const char* name;
  std::string stdout_text;
  std::string expected;
};

// The script's lines pass through, trimmed.
inline const std::vector<DnsCase> CURRENT_DNS_CASES = {
    {"one adapter twice, once per family", "Wi-Fi|192.168.1.1,8.8.8.8\r\nWi-Fi|fe80::1\r\nEthernet|10.0.0.1\r\n",
     "Wi-Fi|192.168.1.1,8.8.8.8\r\nWi-Fi|fe80::1\r\nEthernet|10.0.0.1"},
    {"no adapter with servers", "\r\n", ""},
};

// Each case answers one run, in order.
inline nlohmann::json sequence_script(const std::vector<AnswerCase>& cases) {
  nlohmann::json answers = nlohmann::json::array();
  for (const auto& c : cases) {
    nlohmann::json answer = c.answer;
    answer["times"] = 1;
    answers.push_back(answer);
  }
  return {{"answers", answers}};
}

}  // namespace mykestrix::test::powershell_cases
