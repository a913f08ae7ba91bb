// The whole application (mykestrix-invoke) with a pad of the machine profile, driven by files
// this test drops in as another process would: the listener's events as the page gets them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/files.h"
#include "tests/support/invoke_run.h"
#include "tests/support/test_machine.h"

namespace mykestrix::test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* PAD_NAME = "MyKestrix E2E Pad";

InvokeRun invoke(std::vector<std::string> args) {
  args.insert(args.begin(), {"--timeout", "20000", "--wait-events", "1500"});
  return run_invoke({.args = std::move(args), .env = {{"SDL_VIDEODRIVER", "dummy"}}});
}

json event(const char* name, const json& payload) { return json{{"event", name}, {"payload", payload}}; }
json button(const char* type, int code) {
  return {{"event_type", type}, {"button", code}, {"axis", nullptr}, {"value", nullptr}};
}

class GamepadInvoke : public ::testing::Test {
 protected:
  void SetUp() override { machine_.write_file("gamepad/pads.json", json::array({{{"name", PAD_NAME}}}).dump()); }

  void drop(const std::string& name, const json& changes) const {
    machine_.write_file("gamepad/input/." + name, changes.dump());
    fs::rename(machine_.root() / "gamepad/input" / ("." + name), machine_.root() / "gamepad/input" / name);
  }

  std::string log_text() const {
    const fs::path logs =
        machine_.drive_c() / "Users" / machine_.user() / "AppData" / "Local" / "KestrixWorks.MyKestrixV1" / "logs";
    std::string all;
    std::error_code ec;
    for (auto it = fs::directory_iterator(logs, ec); !ec && it != fs::directory_iterator(); ++it)
      all += read_file(it->path());
    return all;
  }

  static std::size_t count(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
  }

  TestMachine machine_;
};

TEST_F(GamepadInvoke, APadInTheProfileReachesThePageAsGamepadEvents) {
  // Waiting in the profile until the listener's first empty queue takes them.
  drop("001.json", json::array({{{"button", "south"}, {"pressed", true}}, {{"button", "south"}, {"pressed", false}}}));
  drop("002.json", json::array({{{"axis", "right_y"}, {"value", 1}}, {{"axis", "right_y"}, {"value", 0}}}));
  drop("003.json", {{"unplug", true}});
  auto run =
      invoke({"start_gamepad_listener", "{}", "start_gamepad_listener", "{}", "is_gamepad_listener_running", "{}"});
  ASSERT_EQ(run.answers.size(), 3u) << run.err;
  EXPECT_EQ(run.answers[0], (json{{"ok", nullptr}}));
  EXPECT_EQ(run.answers[1], (json{{"ok", nullptr}}));
  EXPECT_EQ(run.answers[2], (json{{"ok", true}}));
  const std::vector<json> expected{
      event("gamepad-connected", PAD_NAME),
      event("gamepad-button", button("button_pressed", 0)),
      event("gamepad-button", button("button_released", 0)),
      event("gamepad-axis", {{"event_type", "axis_changed"}, {"button", nullptr}, {"axis", 3}, {"value", 1.0}}),
      event("gamepad-axis", {{"event_type", "axis_changed"}, {"button", nullptr}, {"axis", 3}, {"value", 0.0}}),
      event("gamepad-disconnected", nullptr),
  };
  EXPECT_EQ(run.events, expected) << run.err;
  const std::string log = log_text();
  EXPECT_EQ(count(log, "Gamepad listener started"), 1u) << log;
  EXPECT_EQ(count(log, std::string("Gamepad connected: ") + PAD_NAME), 1u) << log;
}

TEST_F(GamepadInvoke, AHundredStopStartCyclesLeaveOneListener) {
  drop("001.json", {{"button", "north"}, {"pressed", true}});
  std::vector<std::string> args;
  for (int i = 0; i < 100; ++i)
    args.insert(args.end(), {"stop_gamepad_listener", "{}", "start_gamepad_listener", "{}"});
  args.insert(args.end(), {"is_gamepad_listener_running", "{}"});
  auto run = invoke(args);
  ASSERT_EQ(run.answers.size(), 201u) << run.err;
  EXPECT_EQ(run.answers.back(), (json{{"ok", true}}));
  // Threads superseded early may each have announced the pad; the press is taken once.
  std::size_t presses = 0;
  for (const auto& e : run.events) {
    if (e["event"] == "gamepad-connected") continue;
    EXPECT_EQ(e, event("gamepad-button", button("button_pressed", 3))) << run.err;
    ++presses;
  }
  EXPECT_EQ(presses, 1u) << run.err;
}

TEST_F(GamepadInvoke, StoppingEndsTheEvents) {
  auto run =
      invoke({"start_gamepad_listener", "{}", "stop_gamepad_listener", "{}", "is_gamepad_listener_running", "{}"});
  ASSERT_EQ(run.answers.size(), 3u) << run.err;
  EXPECT_EQ(run.answers[2], (json{{"ok", false}}));
  // The press dropped after the stop waits in the profile for the next start.
  drop("001.json", {{"button", "south"}, {"pressed", true}});
  auto again = invoke({"is_gamepad_listener_running", "{}"});
  ASSERT_EQ(again.answers.size(), 1u);
  EXPECT_EQ(again.answers[0], (json{{"ok", false}}));
  EXPECT_TRUE(again.events.empty()) << again.events.size();
  EXPECT_TRUE(fs::exists(machine_.root() / "gamepad/input/001.json"));
}

}  // namespace
}  // namespace mykestrix::test
