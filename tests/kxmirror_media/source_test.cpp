// Packet and frame sources: order of calls, rollback of a failed open, refusal.

#include <gtest/gtest.h>

#include "media/source.h"
#include "media_support.h"

namespace {

using namespace kxmirror;
using namespace kxtest_media;

struct two_sinks {
  std::vector<std::string> order;
  recording_packet_sink first;
  recording_packet_sink second{false};  // no push_session, no disable
  vl_packet_source source;

  two_sinks() {
    first.tag = "first";
    second.tag = "second";
    first.order = &order;
    second.order = &order;
    vl_packet_source_init(&source);
    vl_packet_source_add_sink(&source, &first);
    vl_packet_source_add_sink(&source, &second);
  }
};

TEST(PacketSource, WithoutSinksEverythingSucceeds) {
  vl_packet_source source;
  vl_packet_source_init(&source);
  vl_stream_session session{1, 2, false};
  EXPECT_TRUE(vl_packet_source_sinks_open(&source, nullptr, &session));
  EXPECT_TRUE(vl_packet_source_sinks_push_session(&source, &session));
  vl_packet_source_sinks_disable(&source);
  vl_packet_source_sinks_close(&source);
}

TEST(PacketSource, SecondSinkFailingToOpenClosesTheFirst) {
  two_sinks s;
  s.second.refuse_open = true;
  EXPECT_FALSE(vl_packet_source_sinks_open(&s.source, nullptr, nullptr));
  EXPECT_EQ(s.order, (std::vector<std::string>{"open first", "open second", "close first"}));
}

TEST(PacketSource, OpensInOrderAndClosesInReverse) {
  two_sinks s;
  ASSERT_TRUE(vl_packet_source_sinks_open(&s.source, nullptr, nullptr));
  vl_packet_source_sinks_close(&s.source);
  EXPECT_EQ(s.order, (std::vector<std::string>{"open first", "open second", "close second", "close first"}));
}

TEST(PacketSource, FirstSinkRefusingAPacketKeepsItFromTheSecond) {
  two_sinks s;
  ASSERT_TRUE(vl_packet_source_sinks_open(&s.source, nullptr, nullptr));
  s.first.refuse_push = true;
  AVPacket* none = nullptr;
  EXPECT_FALSE(vl_packet_source_sinks_push(&s.source, none));
  EXPECT_EQ(s.order.back(), "push first");
  vl_packet_source_sinks_close(&s.source);
}

TEST(PacketSource, OptionalOperationsSkipSinksWithoutThem) {
  two_sinks s;
  vl_stream_session session{1080, 2400, true};
  EXPECT_TRUE(vl_packet_source_sinks_push_session(&s.source, &session));
  vl_packet_source_sinks_disable(&s.source);
  EXPECT_EQ(s.first.sessions.size(), 1u);
  EXPECT_EQ(s.first.disabled, 1);
  EXPECT_EQ(s.second.disabled, 0);
}

}  // namespace
