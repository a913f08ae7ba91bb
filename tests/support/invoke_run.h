#pragma once
// mykestrix-invoke, the whole application on the headless host, run as a child (on Linux on the
// current test machine profile, on Windows on the machine itself): the one runner every test of
// the commands as a page calls them uses.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>


namespace mykestrix::test {

struct InvokeOptions {
  std::vector<std::string> args;                         // the harness's flags, then (name, arguments) pairs
  std::vector<std::pair<std::string, std::string>> env;  // set for the child
  std::vector<std::string> env_remove;                   // removed from what the child inherits
  std::filesystem::path pipe_dir;                        // empty: a folder of the run's own
  // The whole run's bound, hit only when the harness itself hangs: each command has its own
  // (--timeout), far below it.
  std::chrono::milliseconds time_limit = std::chrono::minutes(3);
};

struct InvokeRun {
  std::uint32_t code = 0;
  std::string out;                        // standard output as it came
  std::string err;                        // standard error
  std::vector<nlohmann::json> lines;      // every JSON line of standard output, in order
  std::vector<nlohmann::json> answers;    // {"ok": …} or {"err": …}, one per command that answered
  std::vector<std::string> answer_texts;  // the answers as written, for their member order
  std::vector<nlohmann::json> events;     // {"event": …, "payload": …}
  std::vector<std::string> stray;         // lines that are not JSON (the program's own log lines)
};

// One run of mykestrix-invoke with `options`; a child that cannot be run fails the test.
InvokeRun run_invoke(const InvokeOptions& options);

// The harness's arguments for calls given as (name, arguments).
std::vector<std::string> call_args(const std::vector<std::pair<std::string, nlohmann::json>>& calls);

// Runs `commands` (name, JSON text of the arguments) in order, each bounded by 20 s, and
// expects one answer per command.
InvokeRun invoke(const std::vector<std::pair<std::string, std::string>>& commands,
                 std::vector<std::pair<std::string, std::string>> env = {});

}  // namespace mykestrix::test
