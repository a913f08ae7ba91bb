// Without displays in the profile, the display query asks the X server: a real Xvfb.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "hardware/inventory/display_info.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "tests/support/test_machine.h"

namespace mykestrix::hardware {
namespace {

using namespace std::chrono_literals;

// An Xvfb of the test's own on the first free display number from :140.
class Xvfb {
 public:
  Xvfb() {
    for (int n = 140; n < 200 && !pid_; ++n) {
      const std::filesystem::path socket = "/tmp/.X11-unix/X" + std::to_string(n);
      if (std::filesystem::exists(socket) || std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
      platform::ProcessOptions o;
      o.program = "Xvfb";
      // -noreset: the server would otherwise restart when the last client leaves and refuse
      // the next query's connection meanwhile.
      o.args = {":" + std::to_string(n), "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"};
      auto pid = platform::spawn_detached(o);
      if (!pid) return;
      for (int i = 0; i < 100 && !std::filesystem::exists(socket) && platform::process_exists(*pid); ++i)
        std::this_thread::sleep_for(20ms);
      if (std::filesystem::exists(socket)) {
        pid_ = *pid;
        display_ = ":" + std::to_string(n);
      } else {
        (void)platform::kill_process(*pid);
      }
    }
  }
  // A killed Xvfb leaves its socket and lock file behind: they go too.
  ~Xvfb() {
    if (!pid_) return;
    (void)platform::kill_process(*pid_);
    for (int i = 0; i < 100 && platform::process_exists(*pid_); ++i) std::this_thread::sleep_for(20ms);
    const std::string n = display_.substr(1);
    std::filesystem::remove("/tmp/.X11-unix/X" + n);
    std::filesystem::remove("/tmp/.X" + n + "-lock");
  }
  const std::string& display() const { return display_; }
  bool running() const { return pid_.has_value(); }

 private:
  std::optional<std::uint32_t> pid_;
  std::string display_;
};

class DisplayFromXServer : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove(machine_.root() / "displays.json");
    saved_ = platform::get_env("DISPLAY");
  }
  void TearDown() override {
    if (saved_)
      platform::set_env("DISPLAY", *saved_);
    else
      platform::unset_env("DISPLAY");
  }
  test::TestMachine machine_;
  std::optional<std::string> saved_;
};

TEST_F(DisplayFromXServer, ListsTheConnectedOutputAsPrimary) {
  Xvfb x;
  ASSERT_TRUE(x.running()) << "Xvfb did not start";
  platform::set_env("DISPLAY", x.display());
  auto info = get_display_info();
  ASSERT_TRUE(info) << info.error();
  // Xvfb reports its one screen without physical size or refresh rate.
  EXPECT_EQ(info->dump(),
            R"({"monitors":[{"name":"screen","width":1920,"height":1080,"width_mm":0,"height_mm":0,"frequency":0.0,)"
            R"("is_primary":true,"diagonal":0}]})");
  // The one screen is the desktop's origin.
  auto displays = platform::query_displays();
  ASSERT_TRUE(displays) << displays.error();
  ASSERT_EQ(displays->size(), 1U);
  EXPECT_EQ((*displays)[0].x, 0);
  EXPECT_EQ((*displays)[0].y, 0);
}

TEST_F(DisplayFromXServer, NoXServerMeansNoMonitor) {
  platform::set_env("DISPLAY", ":199");
  auto info = get_display_info();
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->dump(), R"({"monitors":[]})");
}

}  // namespace
}  // namespace mykestrix::hardware
