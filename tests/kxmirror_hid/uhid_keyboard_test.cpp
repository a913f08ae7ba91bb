// The UHID keyboard, mouse and the output router through a real controller on a socket pair:
// the lock state it believes the device has, the bytes it sends, and the routing of the
// device's output reports.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "control/controller.h"
#include "control_support.h"
#include "input/keyboard_uhid.h"
#include "input/mouse_hid.h"
#include "input/uhid_sink.h"
#include "input/uhid_devices.h"
#include "support/log_capture.h"

namespace kxmirror {
namespace {

using testing::control_pair;
using testing::end_recorder;

void on_ended(vl_controller*, bool error, void* userdata) { static_cast<end_recorder*>(userdata)->report(error); }
const vl_controller_callbacks CBS = {on_ended};

constexpr std::size_t KEYBOARD_CREATE_SIZE = 1 + 6 + 1 + 2 + 63;
constexpr std::size_t MOUSE_CREATE_SIZE = 1 + 6 + 1 + 2 + 67;

std::string input_hex(unsigned id, const std::string& report_hex) {
  char head[40];
  std::snprintf(head, sizeof(head), "0d%04x%04zx", id, report_hex.size() / 2);
  return head + report_hex;
}

// A started controller on a socket pair; the test reads what it sends.
struct wire {
  control_pair pair;
  vl_controller controller;
  end_recorder ends;
  wire() {
    net_ignore_broken_pipe();
    EXPECT_TRUE(pair.ok());
    EXPECT_TRUE(vl_controller_init(&controller, pair.client, &CBS, &ends));
    EXPECT_TRUE(vl_controller_start(&controller));
  }
  // The bytes sent since, ending with a one-byte marker so that "nothing more" is checked too.
  std::string sent(std::size_t expected_bytes) {
    vl_control_msg marker{};
    marker.type = VL_CONTROL_MSG_TYPE_COLLAPSE_PANELS;
    EXPECT_TRUE(vl_controller_push_msg(&controller, &marker));
    std::string got = pair.read_hex(expected_bytes + 1).value_or("(timed out)");
    return got;
  }
  ~wire() {
    vl_controller_stop(&controller);
    net_interrupt(pair.client);
    vl_controller_join(&controller);
    vl_controller_destroy(&controller);
  }
};

vl_key_event key(bool down, std::uint32_t scancode, bool repeat = false) {
  return {down ? VL_ACTION_DOWN : VL_ACTION_UP, 0, scancode, 0, repeat};
}

void send(vl_keyboard_uhid* kb, const vl_key_event& e) {
  kb->key_processor.ops->process_key(&kb->key_processor, &e, 0);
}

TEST(UhidKeyboard, TheLockStateFlipsOnPressAndOnReleaseUntilTheDeviceSaysOtherwise) {
  SDL_SetModState(KMOD_NONE);
  wire w;
  vl_keyboard_uhid kb;
  ASSERT_TRUE(vl_keyboard_uhid_init(&kb, &w.controller));
  ASSERT_EQ(w.pair.read_hex(KEYBOARD_CREATE_SIZE).value_or("").substr(0, 20), "0c00010000000000003f");
  EXPECT_TRUE(kb.key_processor.hid);
  EXPECT_FALSE(kb.key_processor.async_paste);

  send(&kb, key(true, 57));  // Caps Lock
  EXPECT_EQ(kb.device_mod, VL_KMOD_CAPS);
  send(&kb, key(false, 57));
  EXPECT_EQ(kb.device_mod, 0) << "a press and a release flip the believed state twice";
  send(&kb, key(true, 83));  // Num Lock
  EXPECT_EQ(kb.device_mod, VL_KMOD_NUM);

  // The device's LEDs: Caps Lock only.
  const std::uint8_t leds = 0x02;
  vl_keyboard_uhid_process_hid_output(&kb, &leds, 1);
  EXPECT_EQ(kb.device_mod, VL_KMOD_CAPS);

  // The computer agrees now: a letter goes without a lock report.
  SDL_SetModState(KMOD_CAPS);
  send(&kb, key(true, 4));
  send(&kb, key(true, 4, true));  // a repeat is dropped
  SDL_SetModState(KMOD_NONE);
  EXPECT_EQ(w.sent(13 * 4), input_hex(1, "0000390000000000") + input_hex(1, "0000000000000000") +
                                input_hex(1, "0000530000000000") + input_hex(1, "0000045300000000") + "07");
}

TEST(UhidKeyboard, ADifferingComputerStatePressesTheLockKeysFirst) {
  wire w;
  vl_keyboard_uhid kb;
  ASSERT_TRUE(vl_keyboard_uhid_init(&kb, &w.controller));
  ASSERT_TRUE(w.pair.read_hex(KEYBOARD_CREATE_SIZE));
  SDL_SetModState(static_cast<SDL_Keymod>(KMOD_CAPS | KMOD_NUM));
  send(&kb, key(true, 4));
  send(&kb, key(false, 4));  // in step now: no second lock report
  SDL_SetModState(KMOD_NONE);
  EXPECT_EQ(kb.device_mod, VL_KMOD_CAPS | VL_KMOD_NUM);
  EXPECT_EQ(w.sent(13 * 3), input_hex(1, "0000395300000000") + input_hex(1, "0000040000000000") +
                                input_hex(1, "0000000000000000") + "07");
}

TEST(UhidDevices, OutputReportsReachOnlyTheKeyboard) {
  testing::log_capture logs(VL_LOG_LEVEL_WARN);
  wire w;
  vl_keyboard_uhid kb;
  ASSERT_TRUE(vl_keyboard_uhid_init(&kb, &w.controller));
  vl_uhid_devices devices;
  vl_uhid_devices_init(&devices, &kb);
  const std::uint8_t num = 0x01;
  vl_uhid_devices_process_hid_output(&devices, 3, &num, 1);
  EXPECT_EQ(kb.device_mod, 0);
  vl_uhid_devices_process_hid_output(&devices, 1, &num, 0);
  EXPECT_EQ(kb.device_mod, 0);
  vl_uhid_devices_process_hid_output(&devices, 1, &num, 1);
  EXPECT_EQ(kb.device_mod, VL_KMOD_NUM);
  vl_uhid_devices none;
  vl_uhid_devices_init(&none, nullptr);
  vl_uhid_devices_process_hid_output(&none, 1, &num, 1);
  EXPECT_EQ(logs.texts(),
            (std::vector<std::string>{"HID output ignored for id 3", "Unexpected empty HID output message",
                                      "Unexpected keyboard HID output without UHID keyboard"}));
}

TEST(UhidMouse, SendsRelativeReportsAndOnlyWholeScrollSteps) {
  wire w;
  vl_uhid_sink sink;
  vl_uhid_sink_init(&sink, &w.controller);
  vl_mouse_hid mouse;
  ASSERT_TRUE(vl_mouse_hid_init(&mouse, &sink.sink));
  ASSERT_TRUE(w.pair.read_hex(MOUSE_CREATE_SIZE));
  EXPECT_TRUE(mouse.mouse_processor.relative_mode);
  const vl_mouse_processor_ops* ops = mouse.mouse_processor.ops;
  vl_mouse_motion_event motion{{}, 0, 3, -2, 0};
  ops->process_mouse_motion(&mouse.mouse_processor, &motion);
  vl_mouse_click_event click{{}, VL_ACTION_DOWN, VL_MOUSE_BUTTON_LEFT, 0, VL_MOUSE_BUTTON_LEFT};
  ops->process_mouse_click(&mouse.mouse_processor, &click);
  vl_mouse_scroll_event half{{}, 0, 0.5f, 0};
  ops->process_mouse_scroll(&mouse.mouse_processor, &half);  // nothing yet
  ops->process_mouse_scroll(&mouse.mouse_processor, &half);
  EXPECT_EQ(w.sent(10 * 3),
            input_hex(2, "0003fe0000") + input_hex(2, "0100000000") + input_hex(2, "0000000100") + "07");
}

}  // namespace
}  // namespace kxmirror
