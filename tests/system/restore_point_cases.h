#pragma once
// The cases of the two restore-point readers, which run PowerShell with the user's rights,
// shared by their tests on Linux (a machine profile of the test's own) and on Windows (wine's
// own system folders).
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace mykestrix::test::restore_point_cases {

inline nlohmann::json ok(nlohmann::json value) { return {{"ok", std::move(value)}}; }
inline nlohmann::json err(nlohmann::json value) { return {{"err", std::move(value)}}; }
// A failure whose text begins so (the JSON reader adds where it stopped).
inline nlohmann::json err_starting(std::string text) { return {{"prefix", std::move(text)}}; }

inline constexpr const char* LIST_SCRIPT =
    "Get-ComputerRestorePoint | Select-Object SequenceNumber, Description, CreationTime, EventType, RestorePointType "
    "| ConvertTo-Json -Compress";
inline constexpr const char* COOLDOWN_SCRIPT =
    "New-ItemProperty -Path 'HKLM:\\Software\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore' -Name "
    "'SystemRestorePointCreationFrequency' -Value 0 -PropertyType DWord -Force";

inline const std::string POINT_A =
    R"({"SequenceNumber":7,"Description":"MyKestrix Backup","CreationTime":"20250305093000.000000-000","EventType":100,"RestorePointType":12})";
inline const std::string POINT_B =
    R"({"SequenceNumber":8,"Description":"Driver","CreationTime":"20250306101500.000000+060","EventType":101,"RestorePointType":10,"Extra":1})";

inline nlohmann::json point_a() { return nlohmann::json::parse(POINT_A); }
inline nlohmann::json point_b() {
  auto p = nlohmann::json::parse(POINT_B);
  p.erase("Extra");
  return p;
}

struct ListingCase {
  const char* name;
  nlohmann::json listing;
  nlohmann::json cooldown;
  nlohmann::json expected;  // the answer, or for a failure the start of its text
};

inline const nlohmann::json COOLDOWN_OK = nlohmann::json::object();
inline const nlohmann::json COOLDOWN_DENIED = {{"stderr", "Requested registry access is not allowed.\r\n"},
                                               {"exit_code", 1}};

// The listing is parsed whatever lifting the cooldown answers.
inline const std::vector<ListingCase> LISTING_CASES = {
    {"no restore points", {{"stdout", "\r\n"}}, COOLDOWN_OK, ok({{"restore_points", nlohmann::json::array()}})},
    {"one point without brackets", {{"stdout", POINT_A + "\r\n"}}, COOLDOWN_OK, ok({{"restore_points", {point_a()}}})},
    {"several points in order",
     {{"stdout", "[" + POINT_B + "," + POINT_A + "]"}},
     COOLDOWN_OK,
     ok({{"restore_points", {point_b(), point_a()}}})},
    {"the cooldown refused without elevation",
     {{"stdout", POINT_A}},
     COOLDOWN_DENIED,
     ok({{"restore_points", {point_a()}}})},
    {"a null description",
     {{"stdout", R"({"SequenceNumber":7,"Description":null,"CreationTime":"x","EventType":100,"RestorePointType":0})"}},
     COOLDOWN_OK,
     err_starting("Failed to parse JSON output: invalid type: null, expected a string")},
    {"a negative number",
     {{"stdout", R"({"SequenceNumber":-1,"Description":"x","CreationTime":"x","EventType":100,"RestorePointType":0})"}},
     COOLDOWN_OK,
     err_starting("Failed to parse JSON output: invalid value: integer `-1`, expected u32")},
    {"text after the value",
     {{"stdout", "[" + POINT_A + "] x"}},
     COOLDOWN_OK,
     err_starting("Failed to parse JSON output: trailing characters")},
    {"the listing fails, its standard error untrimmed",
     {{"stderr", "Get-ComputerRestorePoint : denied\r\n"}, {"exit_code", 1}},
     COOLDOWN_DENIED,
     err("Failed to get restore points: Get-ComputerRestorePoint : denied\r\n")},
};

// PowerShell's answers for LISTING_CASES: each listing, then its cooldown.
inline nlohmann::json listing_script() {
  nlohmann::json answers = nlohmann::json::array();
  for (const auto& c : LISTING_CASES) {
    nlohmann::json listing = c.listing;
    listing["match"] = "ConvertTo-Json";
    listing["times"] = 1;
    nlohmann::json cooldown = c.cooldown;
    cooldown["match"] = "SystemRestorePointCreationFrequency";
    cooldown["times"] = 1;
    answers.push_back(listing);
    answers.push_back(cooldown);
  }
  return {{"answers", answers}};
}

// Whether `answer` is what the case expects.
inline bool listing_answer_matches(const ListingCase& c, const nlohmann::json& answer) {
  if (c.expected.contains("prefix"))
    return answer.value("err", "").rfind(c.expected["prefix"].get<std::string>(), 0) == 0;
  return answer == c.expected;
}

// The log line of a refused cooldown (its end is the system's).
inline const char* const COOLDOWN_WARNING_LINE =
    "[mykestrix_lib::system::restore_point][WARN] Failed to change restore point cooldown: "
    "Requested registry access is not allowed.\r\n";

struct EnabledCase {
  const char* name;
  nlohmann::json answer;
  bool enabled;
};

// Enabled means the word "enabled" anywhere in the output, whatever the exit code.
inline const std::vector<EnabledCase> ENABLED_CASES = {
    {"enabled", {{"stdout", "enabled\r\n"}}, true},
    {"disabled", {{"stdout", "disabled\r\n"}}, false},
    {"empty output", nlohmann::json::object(), false},
    {"enabled inside a line, failing exit", {{"stdout", "state: enabled (C:)"}, {"exit_code", 1}}, true},
};

inline nlohmann::json enabled_script() {
  nlohmann::json answers = nlohmann::json::array();
  for (const auto& c : ENABLED_CASES) {
    nlohmann::json answer = c.answer;
    answer["times"] = 1;
    answers.push_back(answer);
  }
  return {{"answers", answers}};
}

// What the status script must hold (it is long; these are the parts that decide).
inline const std::vector<std::string> STATUS_SCRIPT_PARTS = {
    "$status = Get-ComputerRestorePoint -ErrorAction Stop | Out-Null",
    "HKLM:\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore"};

}  // namespace mykestrix::test::restore_point_cases
