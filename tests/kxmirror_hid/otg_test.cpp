// The OTG mode: in this process through the USB seam (the recording fake in place of libusb),
// and the real program against the fake adb, where libusb finds no device.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <thread>

#include "fake_usb.h"
#include "options.h"
#include "support/child.h"
#include "test_support.h"
#include "usb/aoa_hid.h"
#include "usb/vistrel_otg.h"

namespace kxmirror {
namespace {

using hidtest::fake_usb;
using kxtest::fake_phone;
using kxtest::log_capture;

vl_options otg_options() {
  vl_options o = vistrel_options_default;
  o.otg = true;
  o.keyboard_input_mode = VL_KEYBOARD_INPUT_MODE_AOA;
  o.mouse_input_mode = VL_MOUSE_INPUT_MODE_AOA;
  o.gamepad_input_mode = VL_GAMEPAD_INPUT_MODE_DISABLED;
  return o;
}

struct otg_run {
  fake_phone phone;
  fake_usb fake;
  log_capture logs;

  otg_run() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    fake.add_device({0x18D1, 0x4EE7, "AAAA0001", "Google", "Pixel 7", 0});
  }
  // Runs the mode on this thread while `during` acts from another; the exit code.
  template <typename F>
  int run(const vl_options& o, F during) {
    std::thread actor(during);
    int ret = vistrel_otg(&o, &fake);
    actor.join();
    return ret;
  }
};

void push_quit() {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
}

TEST(Otg, TheDeviceLeavingEndsWithTwoAfterUnregistering) {
  otg_run r;
  int ret = r.run(otg_options(), [&] {
    // Keyboard and mouse registered (two transfers each), then the cable is pulled.
    if (!r.fake.wait_transfers(4)) {
      push_quit();  // fails below, with the exit code 0
      return;
    }
    r.fake.leave();
  });
  EXPECT_EQ(ret, 2);
  EXPECT_TRUE(r.logs.contains("INFO: Killing adb server (if any)...")) << kxtest::join(r.logs.lines(), "\n");
  EXPECT_TRUE(r.logs.contains("WARN: Device disconnected"));
  std::vector<hidtest::transfer> t = r.fake.transfers();
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[4].request, VL_ACCESSORY_UNREGISTER_HID);
  EXPECT_EQ(t[5].request, VL_ACCESSORY_UNREGISTER_HID);
  EXPECT_EQ(r.fake.references_held(), 0);
  EXPECT_EQ(r.fake.open_handles(), 0);
  std::vector<std::vector<std::string>> calls = r.phone.calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), (std::vector<std::string>{"kill-server"}));
}

TEST(Otg, QuittingEndsWithZero) {
  otg_run r;
  int ret = r.run(otg_options(), [&] {
    r.fake.wait_transfers(4);
    push_quit();
  });
  EXPECT_EQ(ret, 0);
  EXPECT_TRUE(r.logs.contains("DEBUG: User requested to quit"));
  EXPECT_EQ(r.fake.transfers().size(), 6u);  // both unregistered
}

TEST(Otg, AKeyboardThatCannotRegisterEndsWithOne) {
  otg_run r;
  r.fake.fail_request(VL_ACCESSORY_REGISTER_HID, VL_USB_ERROR_IO, 1);
  vl_options o = otg_options();
  o.mouse_input_mode = VL_MOUSE_INPUT_MODE_DISABLED;
  int ret = r.run(o, [] {});
  EXPECT_EQ(ret, 1);
  EXPECT_TRUE(r.logs.contains("ERROR: REGISTER_HID: libusb error: Input/Output Error"));
  EXPECT_TRUE(r.logs.contains("ERROR: AOA open error"));
}

TEST(Otg, TwoDevicesWithoutASerialEndWithOne) {
  otg_run r;
  r.fake.add_device({0x04E8, 0x6860, "BBBB0002", "Samsung", "Galaxy", 0});
  int ret = r.run(otg_options(), [] {});
  EXPECT_EQ(ret, 1);
  EXPECT_TRUE(r.logs.contains("ERROR: Multiple (2) USB devices:"));
  EXPECT_TRUE(r.fake.transfers().empty());
}

TEST(OtgProgram, KillsTheAdbServerThenFindsNoUsbDevice) {
  fake_phone phone;
  testing::child_result r =
      testing::run_child({KXMIRROR_BIN, "--otg"}, "", {std::string("ADB=") + FAKE_ADB_PATH, "SDL_VIDEODRIVER=dummy"});
  EXPECT_EQ(r.exit_code, 1);
  std::size_t killing = r.out.find("INFO: Killing adb server (if any)...");
  EXPECT_NE(killing, std::string::npos) << r.out;
  EXPECT_NE(r.err.find("ERROR: Could not find any USB device"), std::string::npos) << r.err;
  EXPECT_EQ(phone.calls(), (std::vector<std::vector<std::string>>{{"kill-server"}}));
}

}  // namespace
}  // namespace kxmirror
