// Device messages parsed from hand-made bytes, including lengths that would wrap a 32-bit bound.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/device_msg.h"
#include "support/log_capture.h"

namespace kxmirror {
namespace {

using testing::log_capture;

std::vector<std::uint8_t> bytes(std::initializer_list<int> list) {
  std::vector<std::uint8_t> out;
  for (int b : list) {
    out.push_back(static_cast<std::uint8_t>(b));
  }
  return out;
}

TEST(DeviceMsgTest, ReturnsTheMessageLengthZeroWhenIncompleteOrMinusOne) {
  struct parse_case {
    const char* name;
    std::vector<std::uint8_t> input;
    std::int64_t expected;
  };
  const parse_case cases[] = {
      {"empty", {}, 0},
      {"clipboard header only in part", bytes({0, 0, 0}), 0},
      {"clipboard text still coming", bytes({0, 0, 0, 0, 3, 'a', 'b'}), 0},
      {"clipboard complete with a byte after it", bytes({0, 0, 0, 0, 2, 'a', 'b', 1}), 7},
      {"empty clipboard", bytes({0, 0, 0, 0, 0}), 5},
      {"clipboard length 0xFFFFFFFC", bytes({0, 0xFF, 0xFF, 0xFF, 0xFC, 'a', 'b'}), -1},
      {"clipboard length 0xFFFFFFFF", bytes({0, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}), -1},
      {"clipboard length one over the buffer", bytes({0, 0x00, 0x03, 0xFF, 0xFC}), -1},
      {"clipboard length that fills the buffer, still coming", bytes({0, 0x00, 0x03, 0xFF, 0xFB}), 0},
      {"ack of 8 bytes", bytes({1, 0, 0, 0, 0, 0, 0, 0}), 0},
      {"ack complete", bytes({1, 0, 0, 0, 0, 0, 0, 1, 0x2A}), 9},
      {"uhid output still coming", bytes({2, 0, 1, 0, 2, 0x07}), 0},
      {"uhid output complete", bytes({2, 0, 1, 0, 2, 0x07, 0x08}), 7},
      {"type 3", bytes({3}), -1},
      {"type 255", bytes({255, 0, 0}), -1},
  };
  log_capture capture(VL_LOG_LEVEL_ERROR);
  for (const auto& c : cases) {
    vl_device_msg msg;
    std::int64_t r = vl_device_msg_deserialize(c.input.data(), c.input.size(), &msg);
    EXPECT_EQ(r, c.expected) << c.name;
    if (r > 0) {
      vl_device_msg_destroy(&msg);
    }
  }
}

TEST(DeviceMsgTest, ReadsThePayloads) {
  vl_device_msg msg;
  auto clip = bytes({0, 0, 0, 0, 3, 'x', 'y', 'z'});
  ASSERT_EQ(vl_device_msg_deserialize(clip.data(), clip.size(), &msg), 8);
  ASSERT_EQ(msg.type, VL_DEVICE_MSG_TYPE_CLIPBOARD);
  EXPECT_STREQ(msg.clipboard.text, "xyz");
  vl_device_msg_destroy(&msg);

  auto ack = bytes({1, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08});
  ASSERT_EQ(vl_device_msg_deserialize(ack.data(), ack.size(), &msg), 9);
  EXPECT_EQ(msg.ack_clipboard.sequence, 0x0102030405060708u);

  auto out = bytes({2, 0x01, 0x02, 0, 2, 0xAB, 0xCD});
  ASSERT_EQ(vl_device_msg_deserialize(out.data(), out.size(), &msg), 7);
  EXPECT_EQ(msg.uhid_output.id, 0x0102);
  ASSERT_EQ(msg.uhid_output.size, 2);
  EXPECT_EQ(msg.uhid_output.data[0], 0xAB);
  EXPECT_EQ(msg.uhid_output.data[1], 0xCD);
  vl_device_msg_destroy(&msg);
}

TEST(DeviceMsgTest, UnknownTypeIsWarnedAbout) {
  log_capture capture;
  vl_device_msg msg;
  auto b = bytes({3, 0});
  EXPECT_EQ(vl_device_msg_deserialize(b.data(), b.size(), &msg), -1);
  bool warned = false;
  for (const auto& t : capture.texts()) {
    warned |= t == "Unknown device message type: 3";
  }
  EXPECT_TRUE(warned);
}

}  // namespace
}  // namespace kxmirror
