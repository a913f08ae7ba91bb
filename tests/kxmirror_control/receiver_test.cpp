// The receiver thread on a real socket pair, the test writing the device's side.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "control/receiver.h"
#include "control_support.h"
#include "events.h"
#include "support/log_capture.h"
#include "util/acksync.h"
#include "util/sdl.h"

namespace kxmirror {
namespace {

using testing::control_pair;
using testing::end_recorder;
using testing::log_capture;

std::vector<std::uint8_t> ack_bytes(std::uint64_t sequence) {
  std::vector<std::uint8_t> out{1};
  for (int shift = 56; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(sequence >> shift));
  }
  return out;
}

std::vector<std::uint8_t> clipboard_bytes(const std::string& text) {
  auto len = static_cast<std::uint32_t>(text.size());
  std::vector<std::uint8_t> out{0, static_cast<std::uint8_t>(len >> 24), static_cast<std::uint8_t>(len >> 16),
                                static_cast<std::uint8_t>(len >> 8), static_cast<std::uint8_t>(len)};
  for (char ch : text) {
    out.push_back(static_cast<std::uint8_t>(ch));
  }
  return out;
}

std::vector<std::string> matching(log_capture& capture, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& t : capture.texts()) {
    if (t.rfind(prefix, 0) == 0) {
      out.push_back(t);
    }
  }
  return out;
}

// Pumps the main thread's queue until count lines start with prefix, within a bound.
bool wait_lines(log_capture& capture, const std::string& prefix, std::size_t count, int timeout_ms = 5000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    vl_sdl_pump_events();
    if (matching(capture, prefix).size() >= count) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

void on_ended(vl_receiver*, bool error, void* userdata) { static_cast<end_recorder*>(userdata)->report(error); }
const vl_receiver_callbacks CBS = {on_ended};

class ReceiverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_TRUE(vl_main_thread_init());
    ASSERT_TRUE(pair.ok());
    ASSERT_TRUE(vl_acksync_init(&acksync));
    ASSERT_TRUE(vl_receiver_init(&receiver, pair.client, &CBS, &ends));
    receiver.acksync = &acksync;
    ASSERT_TRUE(vl_receiver_start(&receiver));
  }
  void TearDown() override {
    net_interrupt(pair.client);
    vl_receiver_join(&receiver);
    vl_acksync_destroy(&acksync);
    vl_main_thread_stop();
    vl_main_thread_destroy();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  log_capture capture{VL_LOG_LEVEL_DEBUG};
  control_pair pair;
  vl_acksync acksync;
  vl_receiver receiver;
  end_recorder ends;
};

TEST_F(ReceiverTest, AMessageSplitAcrossReadsIsHandledOnceWhenComplete) {
  auto bytes = ack_bytes(42);
  ASSERT_TRUE(pair.write({bytes.begin(), bytes.begin() + 1}));
  ASSERT_TRUE(pair.write({bytes.begin() + 1, bytes.begin() + 5}));
  // A short acknowledgement waits for the rest.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(matching(capture, "Ack device clipboard").empty());
  ASSERT_TRUE(pair.write({bytes.begin() + 5, bytes.end()}));
  ASSERT_TRUE(wait_lines(capture, "Ack device clipboard", 1));
  EXPECT_EQ(vl_acksync_wait(&acksync, 42, 0), VL_ACKSYNC_WAIT_OK);
  ASSERT_TRUE(pair.write(ack_bytes(43)));
  ASSERT_TRUE(wait_lines(capture, "Ack device clipboard", 2));
  EXPECT_EQ(matching(capture, "Ack device clipboard"),
            (std::vector<std::string>{"Ack device clipboard sequence=42", "Ack device clipboard sequence=43"}));
}

TEST_F(ReceiverTest, TwoMessagesInOneWriteAreHandledInOrder) {
  auto bytes = ack_bytes(7);
  auto second = ack_bytes(9);
  bytes.insert(bytes.end(), second.begin(), second.end());
  ASSERT_TRUE(pair.write(bytes));
  ASSERT_TRUE(wait_lines(capture, "Ack device clipboard", 2));
  EXPECT_EQ(matching(capture, "Ack device clipboard"),
            (std::vector<std::string>{"Ack device clipboard sequence=7", "Ack device clipboard sequence=9"}));
  EXPECT_EQ(vl_acksync_wait(&acksync, 9, 0), VL_ACKSYNC_WAIT_OK);
}

TEST_F(ReceiverTest, DeviceClipboardIsSetOnceThenLeftUnchanged) {
  ASSERT_TRUE(pair.write(clipboard_bytes("from the device")));
  ASSERT_TRUE(wait_lines(capture, "Device clipboard copied", 1));
  EXPECT_EQ(vl_sdl_get_clipboard_text(), std::optional<std::string>("from the device"));
  ASSERT_TRUE(pair.write(clipboard_bytes("from the device")));
  ASSERT_TRUE(wait_lines(capture, "Computer clipboard unchanged", 1));
  EXPECT_EQ(matching(capture, "Device clipboard copied").size(), 1u);
}

TEST_F(ReceiverTest, EndsAsAProtocolErrorOrAsADisconnection) {
  // The fixture's receiver runs against a peer that closes: a disconnection.
  pair.close_peer();
  EXPECT_EQ(ends.wait(), std::optional<bool>(false));
  EXPECT_TRUE(wait_lines(capture, "Receiver stopped", 1));

  struct error_case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const error_case cases[] = {
      {"type byte 3", {3, 0, 0}},
      {"clipboard length 0xFFFFFFFC", {0, 0xFF, 0xFF, 0xFF, 0xFC, 'a'}},
      {"clipboard length 0xFFFFFFFF", {0, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    log_capture lines(VL_LOG_LEVEL_DEBUG);
    control_pair other;
    ASSERT_TRUE(other.ok());
    end_recorder other_ends;
    vl_receiver other_receiver;
    ASSERT_TRUE(vl_receiver_init(&other_receiver, other.client, &CBS, &other_ends));
    ASSERT_TRUE(vl_receiver_start(&other_receiver));
    ASSERT_TRUE(other.write(c.bytes)) << c.name;
    EXPECT_EQ(other_ends.wait(), std::optional<bool>(true)) << c.name;
    net_interrupt(other.client);
    vl_receiver_join(&other_receiver);
    EXPECT_TRUE(matching(lines, "Receiver stopped").empty()) << c.name;
    EXPECT_EQ(other_ends.count(), 1) << c.name;
  }
}

}  // namespace
}  // namespace kxmirror
