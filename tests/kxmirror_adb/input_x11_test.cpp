// Real input into the real kxmirror's X window (run under xvfb-run): keys, text and clicks
// typed by xdotool reach the fake device as the messages its decoded log shows.

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/child.h"
#include "test_support.h"

namespace {

using kxtest::fake_phone;
namespace kt = kxmirror::testing;
namespace fs = std::filesystem;

std::vector<std::string> read_lines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// True once the log holds `want` lines, within timeout_ms.
bool wait_lines(const fs::path& path, std::size_t want, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 100) {
    if (read_lines(path).size() >= want) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST(InputX11, XdotoolKeysTextAndClicksReachTheDevice) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  fake_phone phone;
  phone.scenario("server_mode size=640x480,fps=30");
  kt::running_child child =
      kt::start_child({KXMIRROR_BIN, "--time-limit=20", "--no-audio", "--window-borderless", "--window-x=0",
                       "--window-y=0", "--window-width=640", "--window-height=480"},
                      {std::string("ADB=") + FAKE_ADB_PATH, "FAKE_ADB_STATE=" + phone.state().string(),
                       "KXMIRROR_SERVER_PATH=" + phone.server_file().string(), "SDL_AUDIODRIVER=dummy"});
  ASSERT_GT(child.pid, 0);
  std::string out = kt::read_until(child.out_fd, "INFO: Texture: 640x480", 15000);
  ASSERT_NE(out.find("INFO: Texture: 640x480"), std::string::npos) << out;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  // Without a window manager the keyboard follows the pointer into the window.
  int rc = std::system(
      "timeout 10 xdotool mousemove 100 200 sleep 0.2 keydown alt keydown h keyup h keyup alt sleep 0.1 key a sleep 0.1 click 1");
  EXPECT_EQ(rc, 0);
  fs::path decoded = phone.state() / "control_decoded.log";
  bool arrived = wait_lines(decoded, 6, 5000);

  kill(child.pid, SIGINT);
  out += kt::read_until(child.out_fd, "\x01never", 10000);
  int code = -1;
  if (!kt::wait_child(child.pid, 5000, &code)) {
    kill(child.pid, SIGKILL);
    kt::wait_child(child.pid, 5000, &code);
  }
  close(child.in_fd);
  close(child.out_fd);

  ASSERT_TRUE(arrived) << out;
  std::vector<std::string> expected = {
      "KEY action=0 keycode=3 repeat=0 meta=0x0",
      "KEY action=1 keycode=3 repeat=0 meta=0x0",
      "KEY action=0 keycode=29 repeat=0 meta=0x0",
      "KEY action=1 keycode=29 repeat=0 meta=0x0",
  };
  std::vector<std::string> lines = read_lines(decoded);
  // Motion from the pointer's arrival may come first (hover moves); the keys come in order.
  std::vector<std::string> keys;
  std::vector<std::string> touches;
  for (const std::string& line : lines) {
    if (line.rfind("KEY ", 0) == 0) {
      keys.push_back(line);
    } else if (line.rfind("TOUCH action=0 ", 0) == 0 || line.rfind("TOUCH action=1 ", 0) == 0) {
      touches.push_back(line);
    }
  }
  EXPECT_EQ(keys, expected);
  ASSERT_EQ(touches.size(), 2u);
  EXPECT_NE(
      touches[0].find("TOUCH action=0 pointer=-1 x=100 y=200 size=640x480 pressure=0xFFFF action_button=1 buttons=1"),
      std::string::npos)
      << touches[0];
  EXPECT_NE(touches[1].find("TOUCH action=1 pointer=-1 x=100 y=200"), std::string::npos) << touches[1];
  EXPECT_EQ(code, 0) << out;
}

}  // namespace
