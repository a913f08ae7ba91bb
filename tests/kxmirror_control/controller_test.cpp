// The controller's queue, its resize shortcut and its sender thread on a real socket pair.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "control/controller.h"
#include "control_support.h"
#include "support/log_capture.h"

namespace kxmirror {
namespace {

using testing::control_pair;
using testing::end_recorder;
using testing::log_capture;

void on_ended(vl_controller*, bool error, void* userdata) { static_cast<end_recorder*>(userdata)->report(error); }
const vl_controller_callbacks CBS = {on_ended};

vl_control_msg key(std::uint32_t keycode) {
  vl_control_msg msg{};
  msg.type = VL_CONTROL_MSG_TYPE_KEY;
  msg.inject_keycode = {VL_KEY_ACTION_DOWN, keycode, 0, 0};
  return msg;
}

vl_control_msg text(const char* s) {
  vl_control_msg msg{};
  msg.type = VL_CONTROL_MSG_TYPE_TEXT;
  msg.inject_text.text = strdup(s);
  return msg;
}

vl_control_msg uhid_create(std::uint16_t id) {
  vl_control_msg msg{};
  msg.type = VL_CONTROL_MSG_TYPE_UHID_CREATE;
  msg.uhid_create.id = id;
  return msg;
}

const char* KEY_HEX =
    "00"
    "00"
    "000000%02x"
    "00000000"
    "00000000";
std::string key_hex(std::uint32_t keycode) {
  char buf[64];
  std::snprintf(buf, sizeof(buf), KEY_HEX, keycode);
  return buf;
}

class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    net_ignore_broken_pipe();
    ASSERT_TRUE(pair.ok());
    ASSERT_TRUE(vl_controller_init(&controller, pair.client, &CBS, &ends));
  }
  void TearDown() override {
    if (started) {
      vl_controller_stop(&controller);
      net_interrupt(pair.client);
      vl_controller_join(&controller);
    }
    // Frees what was never sent (the sanitizer run sees a missed text).
    vl_controller_destroy(&controller);
  }
  void start() {
    ASSERT_TRUE(vl_controller_start(&controller));
    started = true;
  }

  control_pair pair;
  vl_controller controller;
  end_recorder ends;
  bool started = false;
};

TEST_F(ControllerTest, AFullQueueRefusesDroppableMessagesButKeepsHidDevices) {
  for (int i = 0; i < 59; ++i) {
    vl_control_msg msg = text("queued");
    ASSERT_TRUE(vl_controller_push_msg(&controller, &msg)) << "message " << i;
  }
  vl_control_msg sixtieth = text("the 60th");
  EXPECT_TRUE(vl_controller_push_msg(&controller, &sixtieth));
  vl_control_msg refused = text("refused");
  EXPECT_FALSE(vl_controller_push_msg(&controller, &refused));
  vl_control_msg_destroy(&refused);

  for (std::uint16_t id = 0; id < 4; ++id) {
    vl_control_msg create = uhid_create(id);
    ASSERT_TRUE(vl_controller_push_msg(&controller, &create));
  }
  EXPECT_EQ(controller.queue_capacity, 64u);
  vl_control_msg sixty_fifth = uhid_create(4);
  ASSERT_TRUE(vl_controller_push_msg(&controller, &sixty_fifth));
  EXPECT_EQ(controller.queue_capacity, 96u);
  EXPECT_EQ(controller.queue_count, 65u);
}

TEST_F(ControllerTest, OnlyTheLastResizeIsSentAndItGoesFirst) {
  vl_control_msg first = key(1);
  vl_control_msg second = key(2);
  ASSERT_TRUE(vl_controller_push_msg(&controller, &first));
  ASSERT_TRUE(vl_controller_push_msg(&controller, &second));
  vl_controller_resize_display(&controller, 100, 200);
  vl_controller_resize_display(&controller, 300, 400);
  vl_controller_resize_display(&controller, 500, 600);
  start();
  EXPECT_EQ(pair.read_hex(5), std::optional<std::string>("15"
                                                         "01f4"
                                                         "0258"));
  EXPECT_EQ(pair.read_hex(28), std::optional<std::string>(key_hex(1) + key_hex(2)));

  // Width 0 is no resize: the next message is the key.
  vl_controller_resize_display(&controller, 0, 50);
  vl_control_msg third = key(3);
  ASSERT_TRUE(vl_controller_push_msg(&controller, &third));
  EXPECT_EQ(pair.read_hex(14), std::optional<std::string>(key_hex(3)));
}

TEST_F(ControllerTest, MessagesQueuedAtStopAreNotSent) {
  log_capture capture(VL_LOG_LEVEL_DEBUG);
  vl_control_msg msg = text("never sent");
  ASSERT_TRUE(vl_controller_push_msg(&controller, &msg));
  vl_controller_stop(&controller);
  start();
  EXPECT_EQ(ends.wait(), std::optional<bool>(false));
  net_interrupt(pair.client);
  vl_controller_join(&controller);
  started = false;
  // The client end is shut: the peer reads the end of the stream, not the message.
  EXPECT_EQ(pair.read_hex(1), std::nullopt);
  bool logged = false;
  for (const auto& t : capture.texts()) {
    logged |= t == "Controller stopped";
  }
  EXPECT_TRUE(logged);
}

TEST_F(ControllerTest, AClosedPeerStopsTheSender) {
  log_capture capture(VL_LOG_LEVEL_DEBUG);
  start();
  pair.close_peer();
  vl_control_msg msg = key(4);
  ASSERT_TRUE(vl_controller_push_msg(&controller, &msg));
  // Over TCP (the socket pair on Windows) the first write after the close is still accepted:
  // the sender learns of the close from the peer's reset, at a later write. Messages keep
  // coming until both ends reported, within a bound.
  for (int i = 0; i < 100 && ends.count() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    vl_control_msg more = key(4);
    vl_controller_push_msg(&controller, &more);
  }
  // The receiver sees the close too; both report a disconnection.
  ASSERT_TRUE(ends.wait_count(2));
  EXPECT_EQ(ends.wait(), std::optional<bool>(false));
  vl_controller_stop(&controller);
  net_interrupt(pair.client);
  vl_controller_join(&controller);
  started = false;
  EXPECT_EQ(ends.count(), 2);
  bool logged = false;
  for (const auto& t : capture.texts()) {
    logged |= t == "Controller stopped (socket closed)";
  }
  EXPECT_TRUE(logged);
}

TEST_F(ControllerTest, AProtocolErrorFromTheDeviceEndsWithAnError) {
  start();
  ASSERT_TRUE(pair.write({3}));
  EXPECT_EQ(ends.wait(), std::optional<bool>(true));
}

}  // namespace
}  // namespace kxmirror
