#pragma once
// The command harness behind mykestrix-invoke: the application core on the headless host,
// commands invoked from window "main" as a page would, answers and events as JSON lines.
#include <chrono>
#include <cstdio>
#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace mykestrix::harness {

struct Call {
  std::string command;
  nlohmann::json args;
};

struct Request {
  std::vector<Call> calls;
  std::chrono::milliseconds wait_events{0};
  std::chrono::milliseconds timeout{120000};  // per command
};

inline constexpr int EXIT_ALL_OK = 0;
inline constexpr int EXIT_COMMAND_FAILED = 1;
inline constexpr int EXIT_BAD_ARGUMENTS = 2;
inline constexpr int EXIT_TIMED_OUT = 3;

// Reads [--wait-events MS] [--timeout MS] COMMAND ARGS-JSON [COMMAND ARGS-JSON ...];
// ARGS-JSON is one JSON object. The error text says what is wrong.
std::expected<Request, std::string> parse_arguments(const std::vector<std::string>& argv);

// Runs the calls; writes the JSON lines to `out` (answers keep the member order the back end
// built them in); answers the exit code.
int run(const Request& request, std::FILE* out);

}  // namespace mykestrix::harness
