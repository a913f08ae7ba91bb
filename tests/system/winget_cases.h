#pragma once
// The package-manager commands' cases, shared by their tests on Linux (a machine profile of the
// test's own) and on Windows (wine's own system folders).
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace mykestrix::test::winget_cases {

inline nlohmann::json ok(nlohmann::json value) { return {{"ok", std::move(value)}}; }
inline nlohmann::json err(nlohmann::json value) { return {{"err", std::move(value)}}; }

inline const nlohmann::json INVALID_ID = err("Invalid input for winget app id: Invalid winget app id");

struct IdCase {
  const char* name;
  const char* id;  // JSON text of the identifier
  bool valid;
};

// Only letters, digits and separators inside the identifier reach winget.
inline const std::vector<IdCase> ID_CASES = {
    {"two pieces with hyphen and underscore", R"("Vendor-One.App_Two")", true},
    {"one piece", R"("Firefox")", true},
    {"digits only", R"("7")", true},
    {"empty", R"("")", false},
    {"leading dot", R"(".App")", false},
    {"trailing dot", R"("App.")", false},
    {"two dots in a row", R"("Vendor..App")", false},
    {"a blank", R"("Vendor App")", false},
    {"a double quote", R"("Vendor\"App")", false},
    {"a semicolon", R"("Vendor;calc")", false},
    {"an ampersand", R"("Vendor&calc")", false},
    {"a plus sign", R"("Notepad++")", false},
    {"a hyphen inside a piece", R"("Zen-Team.Zen-Browser")", true},
    {"a leading hyphen, read as a switch", R"("--override")", false},
    {"a letter outside ASCII", R"("Caf\u00e9.App")", false},
};

// One call of each command, the tool's scripted answer and what the command answers, and the
// arguments winget gets (after argv[0]).
struct CommandCase {
  const char* command;
  const char* args;  // JSON text
  std::vector<std::string> argv;
};

inline const std::string LIST_TABLE =
    "Name              Id                          Version\r\n"
    "------------------------------------------------------\r\n"
    "Firefox Nightly   Mozilla.Firefox.MSIX.Nightly 134.0a1\r\n";

inline const std::vector<CommandCase> COMMAND_CASES = {
    {"winget_install",
     R"({"appId":"Mozilla.Firefox"})",
     {"install", "Mozilla.Firefox", "--silent", "--accept-package-agreements", "--accept-source-agreements"}},
    {"winget_uninstall", R"({"appId":"Mozilla.Firefox"})", {"uninstall", "Mozilla.Firefox", "--silent"}},
    {"winget_list", "{}", {"list", "--disable-interactivity", "--accept-source-agreements"}},
    {"check_winget_available", "{}", {"--version"}},
};

// The script for COMMAND_CASES and the answers it gives, in order.
inline nlohmann::json command_script() {
  return {{"answers",
           {{{"match", "list"}, {"stdout", "\r\n" + LIST_TABLE + "\r\n"}},
            {{"match", "install"}, {"stdout", "Successfully installed\r\n"}},
            {{"match", "--version"}, {"stdout", "v1.9.25200\r\n"}}}}};
}
inline const std::vector<nlohmann::json> COMMAND_ANSWERS = {
    ok("Successfully installed"),
    ok("Successfully installed"),  // "uninstall" holds "install"
    ok(LIST_TABLE.substr(0, LIST_TABLE.size() - 2)),
    ok(true),
};

struct FailureCase {
  const char* name;
  nlohmann::json answer;     // the tool's, given to an install and then to a version check
  nlohmann::json expected;   // winget_install's answer
  nlohmann::json available;  // check_winget_available's answer
};

inline const std::vector<FailureCase> FAILURE_CASES = {
    {"no package found, nothing on standard error",
     {{"stdout", "No package found matching input criteria.\r\n"}, {"exit_code", 0x8A150014u}},
     err("winget failed with status exit code: 0x8a150014"),
     ok(false)},
    {"a message on standard error",
     {{"stderr", "\r\n  source unavailable \r\n"}, {"exit_code", 1}},
     err("source unavailable"),
     ok(false)},
    {"success with a warning", {{"stdout", "done"}, {"stderr", "careful"}}, ok("done"), ok(true)},
};

// The script for FAILURE_CASES and its commands: each case answers one install and one check.
inline nlohmann::json failure_script() {
  nlohmann::json answers = nlohmann::json::array();
  for (const auto& c : FAILURE_CASES) {
    for (int i = 0; i < 2; ++i) {
      nlohmann::json answer = c.answer;
      answer["times"] = 1;
      answers.push_back(answer);
    }
  }
  return {{"answers", answers}};
}
inline std::vector<std::pair<std::string, std::string>> failure_commands() {
  std::vector<std::pair<std::string, std::string>> commands;
  for (std::size_t i = 0; i < FAILURE_CASES.size(); ++i) {
    commands.emplace_back("winget_install", R"({"appId":"No.Such.App"})");
    commands.emplace_back("check_winget_available", "{}");
  }
  return commands;
}

inline const char* const WARNING_LINE = "[mykestrix_lib::system::winget][WARN] winget stderr output: careful";

}  // namespace mykestrix::test::winget_cases
