// The gamepad listener's commands through mykestrix-invoke.exe on Windows itself, where the
// pads come from XInput. Wine's machine has no pad connected: the listener runs, is asked
// and stops as on a machine with one, and nothing reaches the page as a gamepad event.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/windows/win32.h"
#include "tests/support/invoke_run.h"

namespace mykestrix::gaming {
namespace {

using nlohmann::json;

const json OK_NULL = json{{"ok", nullptr}};

test::InvokeRun invoke(std::vector<std::string> args) {
  // Wine starts its desktop process from the first process that needs it (XInput does) and
  // hands it that process's standard error: started from the harness, it would hold the
  // harness's output pipe open after the harness ended. Started from here, it holds only this
  // test's.
  EXPECT_NE(::GetDesktopWindow(), nullptr);
  args.insert(args.begin(), {"--timeout", "20000", "--wait-events", "1500"});
  test::InvokeOptions options;
  options.args = std::move(args);
  return test::run_invoke(options);
}

std::size_t count(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

TEST(GamepadInvokeWindows, TheListenerStartsOnceAndStopsWithoutAPad) {
  auto run = invoke({"is_gamepad_listener_running", "{}", "start_gamepad_listener", "{}", "start_gamepad_listener",
                     "{}", "is_gamepad_listener_running", "{}", "stop_gamepad_listener", "{}",
                     "is_gamepad_listener_running", "{}", "stop_gamepad_listener", "{}"});
  EXPECT_EQ(run.code, 0u) << run.err;
  const std::vector<json> expected{json{{"ok", false}}, OK_NULL, OK_NULL, json{{"ok", true}},
                                   OK_NULL,            json{{"ok", false}}, OK_NULL};
  EXPECT_EQ(run.answers, expected) << run.out << run.err;
  EXPECT_TRUE(run.events.empty()) << run.out;
  // A second start while one runs starts nothing more.
  EXPECT_EQ(count(run.err, "Gamepad listener started"), 1u) << run.err;
  EXPECT_EQ(count(run.err, "Gamepad listener stopped"), 1u) << run.err;
}

TEST(GamepadInvokeWindows, AHundredStopStartCyclesLeaveOneListener) {
  std::vector<std::string> args;
  for (int i = 0; i < 100; ++i) args.insert(args.end(), {"stop_gamepad_listener", "{}", "start_gamepad_listener", "{}"});
  args.insert(args.end(), {"is_gamepad_listener_running", "{}"});
  auto run = invoke(args);
  EXPECT_EQ(run.code, 0u) << run.err;
  ASSERT_EQ(run.answers.size(), 201u) << run.err;
  for (std::size_t i = 0; i + 1 < run.answers.size(); ++i) EXPECT_EQ(run.answers[i], OK_NULL) << i;
  EXPECT_EQ(run.answers.back(), (json{{"ok", true}}));
  EXPECT_TRUE(run.events.empty()) << run.out;
}

}  // namespace
}  // namespace mykestrix::gaming
