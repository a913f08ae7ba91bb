#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "gaming/gamepad/gamepad_listener.h"
#include "platform/gamepad.h"
#include "tests/support/test_machine.h"

// SDL keeps a little of its own state across repeated start-ups of its controller layer.
extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2\n"; }

namespace mykestrix::gaming {
namespace {

namespace pad = platform::gamepad;
using nlohmann::ordered_json;
using namespace std::chrono_literals;

constexpr auto EVENT_BOUND = 5s;

struct Received {
  std::string name;
  ordered_json payload;
};

// Collects what the listener sends, from its thread, for the test thread to take in order.
class Recorder {
 public:
  GamepadEventSink sink() {
    return [this](std::string_view name, const ordered_json& payload) {
      std::lock_guard lock(mutex_);
      events_.push_back({std::string(name), payload});
      cv_.notify_all();
    };
  }

  // The next event in the order sent, or nothing within `bound`.
  std::optional<Received> next(std::chrono::milliseconds bound = EVENT_BOUND) {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, bound, [&] { return !events_.empty(); })) return std::nullopt;
    Received out = events_.front();
    events_.pop_front();
    return out;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Received> events_;
};

// Stops the process-wide listener and gives its thread time to finish its last cycle.
void stop_and_settle() {
  stop_gamepad_listener();
  std::this_thread::sleep_for(100ms);
}

TEST(GamepadCodes, ButtonsAndAxesFollowTheStandardLayout) {
  struct Case {
    const char* name;
    pad::Button button;
    std::optional<std::uint8_t> code;
  } cases[] = {
      {"south", pad::Button::South, 0},
      {"east", pad::Button::East, 1},
      {"west", pad::Button::West, 2},
      {"north", pad::Button::North, 3},
      {"left shoulder", pad::Button::LeftShoulder, 4},
      {"right trigger", pad::Button::RightTrigger, 7},
      {"select", pad::Button::Select, 8},
      {"start", pad::Button::Start, 9},
      {"right stick", pad::Button::RightStick, 11},
      {"d-pad up", pad::Button::DpadUp, 12},
      {"d-pad right", pad::Button::DpadRight, 15},
      {"mode", pad::Button::Mode, 16},
      {"unknown", pad::Button::Other, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(button_code(c.button), c.code) << c.name;

  struct AxisCase {
    const char* name;
    pad::Axis axis;
    std::optional<std::uint8_t> code;
  } axes[] = {
      {"left x", pad::Axis::LeftStickX, 0},        {"left y", pad::Axis::LeftStickY, 1},
      {"right x", pad::Axis::RightStickX, 2},      {"right y", pad::Axis::RightStickY, 3},
      {"left z", pad::Axis::LeftZ, std::nullopt},  {"right z", pad::Axis::RightZ, std::nullopt},
      {"unknown", pad::Axis::Other, std::nullopt},
  };
  for (const auto& c : axes) EXPECT_EQ(axis_code(c.axis), c.code) << c.name;
}

TEST(GamepadEventJson, KeysInOrderAndNonFiniteValuesAsNull) {
  struct Case {
    const char* name;
    ordered_json got;
    const char* want;
  } cases[] = {
      {"button", gamepad_event_json("button_pressed", 0, std::nullopt, std::nullopt),
       R"({"event_type":"button_pressed","button":0,"axis":null,"value":null})"},
      {"axis", gamepad_event_json("axis_changed", std::nullopt, 3, -0.5F),
       R"({"event_type":"axis_changed","button":null,"axis":3,"value":-0.5})"},
      {"nan", gamepad_event_json("axis_changed", std::nullopt, 1, std::nanf("")),
       R"({"event_type":"axis_changed","button":null,"axis":1,"value":null})"},
      {"infinity", gamepad_event_json("axis_changed", std::nullopt, 0, HUGE_VALF),
       R"({"event_type":"axis_changed","button":null,"axis":0,"value":null})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got.dump(), c.want) << c.name;
}

TEST(GamepadListener, VirtualPadDrivesEveryEventKind) {
  test::TestMachine machine;  // a profile of the test's own, without profile pads
  auto virtual_pad = pad::VirtualPad::attach("MyKestrix Test Pad");
  ASSERT_TRUE(virtual_pad) << virtual_pad.error();
  Recorder recorder;
  start_gamepad_listener(recorder.sink());
  EXPECT_TRUE(is_gamepad_listener_running());

  auto connected = recorder.next();
  ASSERT_TRUE(connected) << "no gamepad-connected within the bound";
  EXPECT_EQ(connected->name, "gamepad-connected");
  ASSERT_TRUE(connected->payload.is_string());
  EXPECT_FALSE(connected->payload.get<std::string>().empty());

  struct Step {
    const char* name;
    std::function<bool()> act;
    const char* event;
    const char* payload;
  } steps[] = {
      {"press south", [&] { return virtual_pad->set_button(pad::Button::South, true); }, "gamepad-button",
       R"({"event_type":"button_pressed","button":0,"axis":null,"value":null})"},
      {"release south", [&] { return virtual_pad->set_button(pad::Button::South, false); }, "gamepad-button",
       R"({"event_type":"button_released","button":0,"axis":null,"value":null})"},
      // A trigger axis has no code: the d-pad press behind it must be the next event.
      {"trigger then d-pad left",
       [&] {
         return virtual_pad->set_axis(pad::Axis::LeftZ, 1.0F) && virtual_pad->set_button(pad::Button::DpadLeft, true);
       },
       "gamepad-button", R"({"event_type":"button_pressed","button":14,"axis":null,"value":null})"},
      {"right stick down", [&] { return virtual_pad->set_axis(pad::Axis::RightStickY, 1.0F); }, "gamepad-axis",
       R"({"event_type":"axis_changed","button":null,"axis":3,"value":1.0})"},
      {"left stick left", [&] { return virtual_pad->set_axis(pad::Axis::LeftStickX, -1.0F); }, "gamepad-axis",
       R"({"event_type":"axis_changed","button":null,"axis":0,"value":-1.0})"},
      {"unplug",
       [&] {
         virtual_pad->detach();
         return true;
       },
       "gamepad-disconnected", "null"},
  };
  for (const auto& step : steps) {
    ASSERT_TRUE(step.act()) << step.name;
    auto got = recorder.next();
    // Unplugging first releases the held buttons and returns the moved sticks to rest.
    while (got && got->name != step.event && std::string_view(step.event) == "gamepad-disconnected") {
      const auto& type = got->payload["event_type"];
      EXPECT_TRUE(type == "button_released" || got->payload["value"] == 0.0) << step.name << ": " << got->payload;
      got = recorder.next();
    }
    ASSERT_TRUE(got) << step.name << ": nothing within the bound";
    EXPECT_EQ(got->name, step.event) << step.name;
    EXPECT_EQ(got->payload.dump(), step.payload) << step.name;
  }
  stop_and_settle();
  EXPECT_FALSE(is_gamepad_listener_running());
}

TEST(GamepadListener, QuickStopStartCyclesLeaveOneWorkingListener) {
  test::TestMachine machine;
  auto virtual_pad = pad::VirtualPad::attach("MyKestrix Cycle Pad");
  ASSERT_TRUE(virtual_pad) << virtual_pad.error();
  Recorder recorder;
  for (int i = 0; i < 100; ++i) {
    start_gamepad_listener(recorder.sink());
    stop_gamepad_listener();
  }
  start_gamepad_listener(recorder.sink());
  start_gamepad_listener(recorder.sink());  // a second start changes nothing
  EXPECT_TRUE(is_gamepad_listener_running());

  // A thread that got as far as a cycle before its stop may have announced the pad too, and
  // a pad unplugged earlier may still be reported gone: take events up to the announcement.
  auto connected = recorder.next();
  while (connected && connected->name != "gamepad-connected") connected = recorder.next();
  ASSERT_TRUE(connected) << "no gamepad-connected within the bound";
  ASSERT_TRUE(virtual_pad->set_button(pad::Button::North, true));
  auto pressed = recorder.next();
  while (pressed && pressed->name == "gamepad-connected") pressed = recorder.next();
  ASSERT_TRUE(pressed) << "no press within the bound";
  EXPECT_EQ(pressed->payload.dump(), R"({"event_type":"button_pressed","button":3,"axis":null,"value":null})");
  // The last thread announces the pad in its first cycle, possibly after the press.
  auto after = recorder.next(200ms);
  while (after && after->name == "gamepad-connected") after = recorder.next(200ms);
  EXPECT_FALSE(after) << "the press was sent twice: " << after->payload;

  stop_and_settle();
  ASSERT_TRUE(virtual_pad->set_button(pad::Button::North, false));
  EXPECT_FALSE(recorder.next(200ms)) << "events after the stop";
}

}  // namespace
}  // namespace mykestrix::gaming
