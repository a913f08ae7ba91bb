// The machine profile's pads: pads listed in `gamepad/pads.json` appear to the listener, and
// files dropped into `gamepad/input/` become their presses, stick moves and unplugging.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gaming/gamepad/gamepad_listener.h"
#include "tests/support/files.h"
#include "tests/support/test_machine.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2\n"; }

namespace mykestrix::gaming {
namespace {

using nlohmann::ordered_json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Received {
  std::string name;
  std::string payload;
};

class Recorder {
 public:
  GamepadEventSink sink() {
    return [this](std::string_view name, const ordered_json& payload) {
      std::lock_guard lock(mutex_);
      events_.push_back({std::string(name), payload.dump()});
      cv_.notify_all();
    };
  }

  std::optional<Received> next(std::chrono::milliseconds bound = 5s) {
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

// Written as a dot-file and renamed into place, as another process must.
void drop(const test::TestMachine& machine, const std::string& name, const std::string& text) {
  machine.write_file("gamepad/input/." + name, text);
  fs::rename(machine.root() / "gamepad/input" / ("." + name), machine.root() / "gamepad/input" / name);
}

class ProfilePads : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_.write_file("gamepad/pads.json", R"([{"name":"Kestrix Profile Pad"},{"name":"Kestrix Second Pad"}])");
  }

  // Starts the listener and takes the two pads' announcements.
  void start() {
    start_gamepad_listener(recorder_.sink());
    for (const char* name : {"Kestrix Profile Pad", "Kestrix Second Pad"}) {
      auto connected = recorder_.next();
      ASSERT_TRUE(connected) << "no gamepad-connected for " << name;
      EXPECT_EQ(connected->name, "gamepad-connected");
    }
  }

  void TearDown() override {
    stop_gamepad_listener();
    std::this_thread::sleep_for(100ms);
  }

  void expect_next(const char* what, const char* event, const char* payload) {
    auto got = recorder_.next();
    ASSERT_TRUE(got) << what << ": nothing within the bound";
    EXPECT_EQ(got->name, event) << what;
    EXPECT_EQ(got->payload, payload) << what;
  }

  std::string errors() const {
    const fs::path log = machine_.root() / "gamepad" / "errors.log";
    return fs::exists(log) ? test::read_file(log) : std::string();
  }

  test::TestMachine machine_;
  Recorder recorder_;
};

TEST_F(ProfilePads, DroppedFilesBecomeEventsInNameOrder) {
  // Dropped before the start, so that one look takes them all. One file may hold several
  // changes; each stays an event of its own.
  drop(machine_, "002.json",
       R"([{"button":"east","pressed":true},{"button":"east","pressed":false},{"axis":"right_y","value":1}])");
  drop(machine_, "001.json", R"({"pad":0,"button":"south","pressed":true})");
  drop(machine_, "003.json", R"({"pad":1,"button":"dpad_down","pressed":true})");
  start();
  expect_next("south", "gamepad-button", R"({"event_type":"button_pressed","button":0,"axis":null,"value":null})");
  expect_next("east down", "gamepad-button", R"({"event_type":"button_pressed","button":1,"axis":null,"value":null})");
  expect_next("east up", "gamepad-button", R"({"event_type":"button_released","button":1,"axis":null,"value":null})");
  expect_next("right stick", "gamepad-axis", R"({"event_type":"axis_changed","button":null,"axis":3,"value":1.0})");
  expect_next("second pad", "gamepad-button",
              R"({"event_type":"button_pressed","button":13,"axis":null,"value":null})");
  EXPECT_TRUE(fs::is_empty(machine_.root() / "gamepad" / "input")) << "taken files are removed";
  EXPECT_EQ(errors(), "");
}

TEST_F(ProfilePads, UnpluggingAPadDisconnectsIt) {
  start();
  drop(machine_, "001.json", R"({"pad":1,"unplug":true})");
  expect_next("unplug", "gamepad-disconnected", "null");
  // The listener then finds the pad that is left.
  expect_next("the other pad found", "gamepad-connected", R"("Kestrix Profile Pad")");
  // The other pad still plays, and the unplugged one refuses further changes.
  drop(machine_, "002.json", R"([{"pad":1,"button":"south","pressed":true},{"button":"north","pressed":true}])");
  expect_next("other pad", "gamepad-button", R"({"event_type":"button_pressed","button":3,"axis":null,"value":null})");
  EXPECT_EQ(errors(), "002.json #0: pad 1 is not attached\n");
}

TEST_F(ProfilePads, BadInputIsNotedAndTheNextFileStillPlays) {
  start();
  struct Case {
    const char* name;
    const char* text;
    const char* error;
  } cases[] = {
      {"not json", "press A", "not json.json: not a JSON object or array of changes"},
      {"unknown button", R"({"button":"trigger","pressed":true})",
       "unknown button.json #0: unknown button \"trigger\""},
      {"no such pad", R"({"pad":5,"button":"south","pressed":true})", "no such pad.json #0: no pad 5"},
      {"negative pad", R"({"pad":-1,"button":"south","pressed":true})", "negative pad.json #0: no pad -1"},
      {"pressed missing", R"({"button":"south"})", "pressed missing.json #0: \"pressed\" must be true or false"},
      {"axis out of range", R"({"axis":"left_x","value":2})",
       "axis out of range.json #0: \"value\" must be a number from -1 to 1"},
      {"axis not a number", R"({"axis":"left_x","value":"1"})",
       "axis not a number.json #0: \"value\" must be a number from -1 to 1"},
      {"unknown axis", R"({"axis":"wheel","value":0})", "unknown axis.json #0: unknown axis \"wheel\""},
      {"nothing to do", R"({"pad":0})", "nothing to do.json #0: a change names a button, an axis or unplug"},
      {"unplug not true", R"({"unplug":"yes"})", "unplug not true.json #0: \"unplug\" must be true"},
      {"huge pad", R"({"pad":18446744073709551615,"button":"south","pressed":true})",
       "huge pad.json #0: no pad 18446744073709551615"},
      {"change not an object", "[3]", "change not an object.json #0: a change must be an object"},
  };
  for (const auto& c : cases) drop(machine_, std::string(c.name) + ".json", c.text);
  drop(machine_, "zz good.json", R"({"button":"west","pressed":true})");
  expect_next("after the bad files", "gamepad-button",
              R"({"event_type":"button_pressed","button":2,"axis":null,"value":null})");
  // The listener may take the files over several looks (each look in name order), so the
  // lines are compared as a set; the good file, dropped last, comes after all of them.
  std::vector<std::string> want, got;
  for (const auto& c : cases) want.push_back(c.error);
  std::istringstream lines(errors());
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  std::sort(want.begin(), want.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, want);
}

TEST_F(ProfilePads, AHalfWrittenDotFileWaits) {
  start();
  machine_.write_file("gamepad/input/.001.json", R"({"button":"south","pressed":true})");
  EXPECT_FALSE(recorder_.next(300ms)) << "a dot-file was taken";
  fs::rename(machine_.root() / "gamepad/input/.001.json", machine_.root() / "gamepad/input/001.json");
  expect_next("once in place", "gamepad-button",
              R"({"event_type":"button_pressed","button":0,"axis":null,"value":null})");
}

}  // namespace
}  // namespace mykestrix::gaming
