#pragma once
// Runs the command-line parser on an argument list and collects its messages.

#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "cli.h"
#include "support/log_capture.h"

namespace kxmirror::testing {

struct parse_outcome {
  bool ok = false;
  vistrel_cli_args args;
  std::vector<std::string> errors;  // error lines logged
  std::vector<std::string> texts;   // every line logged
  std::string scanner_stderr;       // what the scanner printed
  std::deque<std::string> storage;  // the argument texts the record points into
};

inline parse_outcome parse(std::vector<std::string> arguments) {
  parse_outcome outcome;
  outcome.storage.push_back("kxmirror");
  for (auto& a : arguments) {
    outcome.storage.push_back(std::move(a));
  }
  std::vector<char*> argv;
  for (auto& s : outcome.storage) {
    argv.push_back(s.data());
  }
  argv.push_back(nullptr);
  log_capture capture;
  ::testing::internal::CaptureStderr();
  outcome.ok = vistrel_parse_args(&outcome.args, static_cast<int>(argv.size() - 1), argv.data());
  outcome.scanner_stderr = ::testing::internal::GetCapturedStderr();
  outcome.errors = capture.errors();
  outcome.texts = capture.texts();
  return outcome;
}

inline std::string joined(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args) {
    out += a + " ";
  }
  return out;
}

}  // namespace kxmirror::testing
