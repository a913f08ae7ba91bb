#pragma once
// The support-service tests' calls through mykestrix-invoke and readers of their answers.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/invoke_run.h"

namespace mykestrix::test {

// One child run of the calls (name, arguments); each call has `limit_ms` to answer. Answers
// that never came are null, so that a test reads on.
inline InvokeRun invoke_calls(const std::vector<std::pair<std::string, nlohmann::json>>& calls, int limit_ms = 10000) {
  auto args = call_args(calls);
  args.insert(args.begin(), {"--timeout", std::to_string(limit_ms)});
  auto run = run_invoke({.args = std::move(args)});
  EXPECT_EQ(run.answers.size(), calls.size()) << run.err;
  run.answers.resize(calls.size());
  return run;
}

inline nlohmann::json ok(const nlohmann::json& answer) { return answer.contains("ok") ? answer["ok"] : answer; }
inline std::string err(const nlohmann::json& answer) {
  return answer.value("err", std::string("(no error: ") + answer.dump() + ")");
}

}  // namespace mykestrix::test
