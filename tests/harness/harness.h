#pragma once
// The command harness behind mykestrix-invoke: the application core on the headless host,
// commands invoked from window "main" as a page would, answers and events as JSON lines.
#include <chrono>
#include <cstdio>
#include <expected>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/shell/headless/headless_host.h"

namespace mykestrix::harness {

struct Call {
  std::string command;
  nlohmann::json args;
  bool with_previous = false;  // written "+COMMAND": sent together with the call before it
};

struct Request {
  std::vector<Call> calls;
  // How building the window of a label goes (--window-build-delay / --window-build-failure).
  std::map<std::string, shell::headless::WindowBuild> window_builds;
  std::chrono::milliseconds wait_events{0};
  std::chrono::milliseconds timeout{120000};  // per command
};

inline constexpr int EXIT_ALL_OK = 0;
inline constexpr int EXIT_COMMAND_FAILED = 1;
inline constexpr int EXIT_BAD_ARGUMENTS = 2;
inline constexpr int EXIT_TIMED_OUT = 3;

// Reads [--wait-events MS] [--timeout MS] [--window-build-delay LABEL=MS]
// [--window-build-failure LABEL=TEXT] COMMAND ARGS-JSON [[+]COMMAND ARGS-JSON ...]; ARGS-JSON is
// one JSON object. The error text says what is wrong.
std::expected<Request, std::string> parse_arguments(const std::vector<std::string>& argv);

// Runs the calls; writes the JSON lines to `out` (answers keep the member order the back end
// built them in); answers the exit code.
int run(const Request& request, std::FILE* out);

}  // namespace mykestrix::harness
