// A mirroring session in this process with --keyboard=uhid --mouse=uhid --gamepad=uhid against
// the fake device server, a virtual joystick standing in for a real pad: what reaches the
// device is read back from the fake's decoded control log.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "events.h"
#include "options.h"
#include "support/child.h"
#include "util/log.h"
#include "test_support.h"
#include "vistrel.h"

namespace kxmirror {
namespace {

using kxtest::fake_phone;
using kxtest::log_capture;

std::vector<std::string> decoded(const fake_phone& phone) {
  std::istringstream in(phone.read("control_decoded.log"));
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) {
    out.push_back(line);
  }
  return out;
}

std::size_t count_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
  std::size_t n = 0;
  for (const std::string& l : lines) {
    n += l.rfind(prefix, 0) == 0;
  }
  return n;
}

// Waits (bounded) until the decoded log holds n lines starting with prefix.
bool wait_decoded(const fake_phone& phone, const std::string& prefix, std::size_t n = 1, int timeout_ms = 10000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (count_prefix(decoded(phone), prefix) >= n) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool wait_log(const log_capture& logs, const std::string& line, int timeout_ms = 10000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (logs.contains(line)) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void push_key(bool down, SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = scancode;
  e.key.keysym.mod = mod;
  SDL_PushEvent(&e);
}

void push_quit() {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
}

// A pad that SDL sees as a game controller, attached for the test's lifetime unless detached.
struct virtual_pad {
  int index = -1;
  SDL_Joystick* joystick = nullptr;

  virtual_pad() {
    EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
    desc.button_mask = (1u << desc.nbuttons) - 1u;
    desc.axis_mask = (1u << desc.naxes) - 1u;
    desc.name = "Test Pad";
    index = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(index, 0) << SDL_GetError();
    joystick = SDL_JoystickOpen(index);
    EXPECT_NE(joystick, nullptr) << SDL_GetError();
  }
  void detach() {
    if (joystick) {
      SDL_JoystickClose(joystick);
      joystick = nullptr;
      SDL_JoystickDetachVirtual(index);
    }
  }
  ~virtual_pad() {
    detach();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }
};

// The main-thread task runner, as the program's entry sets it up around a session (a session's
// teardown stops it).
struct main_thread_runner {
  main_thread_runner() { EXPECT_TRUE(vl_main_thread_init()); }
  ~main_thread_runner() { vl_main_thread_destroy(); }
};

vl_options uhid_options() {
  vl_options o = vistrel_options_default;
  auto [first, last] = kxtest::free_port_range(3);
  o.port_range = {static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(last)};
  o.keyboard_input_mode = VL_KEYBOARD_INPUT_MODE_UHID;
  o.mouse_input_mode = VL_MOUSE_INPUT_MODE_UHID;
  o.gamepad_input_mode = VL_GAMEPAD_INPUT_MODE_UHID;
  o.audio = false;
  o.audio_playback = false;
  o.time_limit = VL_TICK_FROM_SEC(30);  // a bound should the test's thread be stuck
  return o;
}

TEST(UhidSession, CreatesTheDevicesSyncsCapsLockAndFollowsThePad) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  main_thread_runner runner;
  log_capture logs;
  fake_phone phone;
  phone.scenario("server_mode uhid-output=3:01");
  virtual_pad pad;
  ASSERT_NE(pad.joystick, nullptr);
  // The client's pad ids are SDL2's instance ids plus one (0 means none).
  int pad_id = SDL_JoystickInstanceID(pad.joystick) + 1;

  std::string failure;
  std::thread actor([&] {
    auto fail = [&](const std::string& why) {
      failure = why;
      push_quit();
    };
    if (!wait_decoded(phone, "UHID_CREATE", 3)) {
      return fail("the three UHID devices were not created");
    }
    // Caps Lock on at the computer, off at the device: the first letter presses it there first.
    SDL_SetModState(KMOD_CAPS);
    push_key(true, SDLK_a, SDL_SCANCODE_A, KMOD_CAPS);
    push_key(false, SDLK_a, SDL_SCANCODE_A, KMOD_CAPS);
    if (!wait_decoded(phone, "UHID_INPUT id=1", 3)) {
      return fail("no key reports");
    }
    SDL_JoystickSetVirtualAxis(pad.joystick, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    if (!wait_decoded(phone, "UHID_INPUT id=3")) {
      return fail("no gamepad report");
    }
    pad.detach();
    if (!wait_decoded(phone, "UHID_DESTROY id=3")) {
      return fail("the pad's device was not destroyed");
    }
    if (!wait_log(logs, "WARN: HID output ignored for id 3")) {
      return fail("the output for id 3 was not reported");
    }
    push_quit();
  });
  vl_options o = uhid_options();
  int ret = vistrel(&o);
  actor.join();
  SDL_SetModState(KMOD_NONE);
  ASSERT_EQ(failure, "") << kxtest::join(logs.lines(), "\n") << "\n--- device:\n" << kxtest::join(decoded(phone), "\n");
  EXPECT_EQ(ret, 0);

  std::vector<std::string> lines = decoded(phone);
  std::vector<std::string> uhid;
  for (const std::string& l : lines) {
    if (l.rfind("UHID_", 0) == 0) {
      uhid.push_back(l);
    }
  }
  const std::string keyboard_desc =
      "05 01 09 06 A1 01 05 07 19 E0 29 E7 15 00 25 01 75 01 95 08 81 02 75 08 95 01 81 01 05 08 19 01 29 05 75 01 "
      "95 05 91 02 75 03 95 01 91 01 05 07 19 00 29 65 15 00 25 65 75 08 95 06 81 00 C0";
  ASSERT_GE(uhid.size(), 8u) << kxtest::join(lines, "\n");
  EXPECT_EQ(uhid[0], "UHID_CREATE id=1 vendor=0000 product=0000 name=\"\" desc=" + keyboard_desc);
  EXPECT_EQ(uhid[1].rfind("UHID_CREATE id=2 vendor=0000 product=0000 name=\"\" desc=05 01 09 02 A1 01", 0), 0u)
      << uhid[1];
  EXPECT_EQ(
      uhid[2].rfind("UHID_CREATE id=3 vendor=045E product=028E name=\"Microsoft X-Box 360 Pad\" desc=05 01 09 05", 0),
      0u)
      << uhid[2];
  EXPECT_EQ(uhid[3], "UHID_INPUT id=1 data=00 00 39 00 00 00 00 00");  // Caps Lock first
  EXPECT_EQ(uhid[4], "UHID_INPUT id=1 data=00 00 04 00 00 00 00 00");
  EXPECT_EQ(uhid[5], "UHID_INPUT id=1 data=00 00 00 00 00 00 00 00");
  EXPECT_EQ(uhid[6], "UHID_INPUT id=3 data=00 00 00 80 00 80 00 80 00 00 00 00 00 00 00");
  EXPECT_EQ(uhid.back(), "UHID_DESTROY id=3");
  EXPECT_EQ(count_prefix(uhid, "UHID_CREATE id=3"), 1u) << "the pad present at start was opened twice";
  EXPECT_TRUE(logs.contains("INFO: Gamepad added: [" + std::to_string(pad_id) + "] Test Pad"))
      << kxtest::join(logs.lines(), "\n");
  EXPECT_TRUE(logs.contains("INFO: Gamepad removed: [" + std::to_string(pad_id) + "]"));
  EXPECT_TRUE(kxtest::child_pids().empty());
}

TEST(UhidSession, TheKeyboardsLedReportTellsTheDevicesLockState) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  main_thread_runner runner;
  log_capture logs;
  vl_set_log_level(VL_LOG_LEVEL_VERBOSE);  // the receiver's line for the output report
  fake_phone phone;
  phone.scenario("server_mode uhid-output=1:02");  // Caps Lock on at the device
  SDL_SetModState(KMOD_NONE);                      // and off at the computer
  std::string failure;
  std::thread actor([&] {
    auto fail = [&](const std::string& why) {
      failure = why;
      push_quit();
    };
    if (!wait_decoded(phone, "UHID_CREATE id=1") || !wait_log(logs, "VERBOSE: UHID output [1] 02 ")) {
      return fail("no keyboard or no LED report");
    }
    // The report's task is queued for the main thread right after that line, and queued tasks
    // run before the next event.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    push_key(true, SDLK_a, SDL_SCANCODE_A, KMOD_NONE);
    push_key(false, SDLK_a, SDL_SCANCODE_A, KMOD_NONE);
    if (!wait_decoded(phone, "UHID_INPUT id=1", 3)) {
      return fail("no lock and key reports");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // room for a report too many
    push_quit();
  });
  vl_options o = uhid_options();
  o.mouse_input_mode = VL_MOUSE_INPUT_MODE_DISABLED;
  o.gamepad_input_mode = VL_GAMEPAD_INPUT_MODE_DISABLED;
  int ret = vistrel(&o);
  actor.join();
  ASSERT_EQ(failure, "") << kxtest::join(logs.lines(), "\n") << "\n--- device:\n" << kxtest::join(decoded(phone), "\n");
  EXPECT_EQ(ret, 0);
  std::vector<std::string> inputs;
  for (const std::string& l : decoded(phone)) {
    if (l.rfind("UHID_INPUT", 0) == 0) {
      inputs.push_back(l);
    }
  }
  // Only the device's report says that its Caps Lock is on: the first letter turns it off.
  EXPECT_EQ(inputs, (std::vector<std::string>{"UHID_INPUT id=1 data=00 00 39 00 00 00 00 00",
                                              "UHID_INPUT id=1 data=00 00 04 00 00 00 00 00",
                                              "UHID_INPUT id=1 data=00 00 00 00 00 00 00 00"}));
}

TEST(UhidProgram, TheRealProgramCreatesTheKeyboardAndMouse) {
  fake_phone phone;
  auto [first, last] = kxtest::free_port_range(3);
  testing::child_result r =
      testing::run_child({KXMIRROR_BIN, "--keyboard=uhid", "--mouse=uhid", "--no-audio", "--time-limit=2", "-p",
                          std::to_string(first) + ":" + std::to_string(last)},
                         "", {std::string("ADB=") + FAKE_ADB_PATH, "SDL_VIDEODRIVER=dummy"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("INFO: Time limit reached"), std::string::npos) << r.out;
  std::vector<std::string> lines = decoded(phone);
  EXPECT_EQ(count_prefix(lines, "UHID_CREATE id=1 vendor=0000 product=0000"), 1u) << kxtest::join(lines, "\n");
  EXPECT_EQ(count_prefix(lines, "UHID_CREATE id=2 vendor=0000 product=0000"), 1u);
}

}  // namespace
}  // namespace kxmirror
