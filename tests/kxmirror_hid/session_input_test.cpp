// The session's input set-up for an accessory gamepad (the one aoa device a mirroring session
// allows), through the USB seam: the device of the session's serial, and everything undone when
// a step fails.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_usb.h"
#include "support/log_capture.h"
#include "vistrel_input.h"

namespace kxmirror {
namespace {

using hidtest::fake_usb;

vl_options gamepad_aoa_options() {
  vl_options o = vistrel_options_default;
  o.keyboard_input_mode = VL_KEYBOARD_INPUT_MODE_SDK;
  o.mouse_input_mode = VL_MOUSE_INPUT_MODE_SDK;
  o.gamepad_input_mode = VL_GAMEPAD_INPUT_MODE_AOA;
  return o;
}

bool has(testing::log_capture& logs, const std::string& text) {
  for (const std::string& t : logs.texts()) {
    if (t == text) {
      return true;
    }
  }
  return false;
}

TEST(SessionInput, AnAccessoryGamepadUsesTheSessionsDevice) {
  testing::log_capture logs(VL_LOG_LEVEL_INFO);
  fake_usb fake;
  fake.add_device({0x04E8, 0x6860, "OTHER001", "Samsung", "Galaxy", 0});
  fake.add_device({0x18D1, 0x4EE7, "FAKE0001", "Google", "Pixel 7", 0});
  vl_options o = gamepad_aoa_options();
  vl_controller controller;  // only its address: nothing is sent here
  vl_session_input in;
  ASSERT_TRUE(vl_session_input_init(&in, o, &controller, "FAKE0001", &fake));
  EXPECT_TRUE(has(logs, "USB device: FAKE0001 (18d1:4ee7) Google Pixel 7"));
  EXPECT_EQ(in.gp, &in.gamepad_aoa.gamepad_processor);
  EXPECT_EQ(in.kp, &in.keyboard_sdk.key_processor);
  EXPECT_EQ(in.mp, &in.mouse_sdk.mouse_processor);
  EXPECT_NE(vl_session_input_acksync(&in), nullptr);
  EXPECT_EQ(vl_session_input_uhid_devices(&in), nullptr);
  EXPECT_EQ(fake.open_handles(), 1);

  vl_session_input_stop(&in);
  vl_session_input_join_destroy(&in);
  vl_session_input_destroy_acksync(&in);
  EXPECT_EQ(fake.open_handles(), 0);
  EXPECT_EQ(fake.references_held(), 0);
  EXPECT_TRUE(fake.transfers().empty()) << "no pad was connected";
}

TEST(SessionInput, AFailedStepUndoesTheOnesBefore) {
  struct fail_case {
    const char* name;
    hidtest::fake_device_spec device;
    std::string error;
  };
  const fail_case cases[] = {
      {"no device with the session's serial",
       {0x18D1, 0x4EE7, "OTHER001", "Google", "Pixel 7", 0},
       "Could not find USB device FAKE0001"},
      {"a device that cannot be opened",
       {0x18D1, 0x4EE7, "FAKE0001", "Google", "Pixel 7", -3},
       "Could not find any USB device"},
  };
  for (const fail_case& c : cases) {
    testing::log_capture logs(VL_LOG_LEVEL_INFO);
    fake_usb fake;
    fake.add_device(c.device);
    vl_options o = gamepad_aoa_options();
    vl_controller controller;
    vl_session_input in;
    EXPECT_FALSE(vl_session_input_init(&in, o, &controller, "FAKE0001", &fake)) << c.name;
    EXPECT_TRUE(has(logs, c.error)) << c.name;
    EXPECT_EQ(in.gp, nullptr) << c.name;
    EXPECT_EQ(vl_session_input_acksync(&in), nullptr) << c.name;
    EXPECT_EQ(fake.open_handles(), 0) << c.name;
    EXPECT_EQ(fake.references_held(), 0) << c.name;
  }
}

}  // namespace
}  // namespace kxmirror
