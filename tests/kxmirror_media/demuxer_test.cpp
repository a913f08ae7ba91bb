// The demuxer against the stream format written into a real socket pair.

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "media/demuxer.h"
#include "media_encoder.h"
#include "media_support.h"
#include "support/log_capture.h"

namespace {

using namespace kxmirror;
using namespace kxtest_media;
using fake_stream::stream_writer;

constexpr auto END_WAIT = std::chrono::seconds(10);

struct demux_result {
  vl_demuxer_status status = VL_DEMUXER_STATUS_EOS;
  std::vector<std::string> log;
};

// Runs a demuxer named name over what write produces, up to the end of the stream.
demux_result demux(const char* name, const std::function<void(stream_writer&)>& write, recording_packet_sink* sink) {
  kxmirror::testing::log_capture logs;
  socket_feed feed;
  EXPECT_TRUE(feed.ok());
  std::promise<vl_demuxer_status> ended;
  static const vl_demuxer_callbacks cbs = {[](vl_demuxer*, vl_demuxer_status status, void* userdata) {
    static_cast<std::promise<vl_demuxer_status>*>(userdata)->set_value(status);
  }};
  vl_demuxer demuxer;
  vl_demuxer_init(&demuxer, name, feed.reader(), &cbs, &ended);
  vl_packet_source_add_sink(&demuxer.packet_source, sink);
  std::future<vl_demuxer_status> status = ended.get_future();
  EXPECT_TRUE(vl_demuxer_start(&demuxer));
  write(feed.writer());
  feed.close_writer();
  demux_result r;
  if (status.wait_for(END_WAIT) != std::future_status::ready) {
    ADD_FAILURE() << "the demuxer did not end within 10 s";
    net_interrupt(feed.reader());
    status.wait();
  }
  vl_demuxer_join(&demuxer);
  r.status = status.get();
  r.log = logs.texts();
  return r;
}

bool has_line(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

std::string dump(const std::vector<std::string>& log) {
  std::string all;
  for (const std::string& l : log) {
    all += "  " + l + "\n";
  }
  return all;
}

std::vector<std::uint8_t> bytes(std::size_t n, std::uint8_t value = 0x42) {
  return std::vector<std::uint8_t>(n, value);
}

void h264_start(stream_writer& w) {
  w.codec_id(fake_stream::CODEC_ID_H264);
  w.session(320, 240);
}

struct demux_case {
  const char* name;
  const char* stream;  // "video" or "audio"
  std::function<void(stream_writer&)> write;
  vl_demuxer_status status;
  const char* log_line;
  int disabled;  // times the sinks were disabled
  bool opened;   // whether the sinks were opened (and then closed)
};

class DemuxerEnds : public ::testing::TestWithParam<demux_case> {};

TEST_P(DemuxerEnds, WithItsStatusAndLogLine) {
  const demux_case& c = GetParam();
  recording_packet_sink sink;
  demux_result r = demux(c.stream, c.write, &sink);
  EXPECT_EQ(r.status, c.status);
  EXPECT_TRUE(has_line(r.log, c.log_line)) << "missing \"" << c.log_line << "\" in:\n" << dump(r.log);
  EXPECT_EQ(sink.disabled, c.disabled);
  EXPECT_EQ(sink.opened, c.opened ? 1 : 0);
  EXPECT_EQ(sink.closed, sink.opened) << "an opened sink must be closed once";
}

const std::uint32_t VIDEO_CAP = static_cast<std::uint32_t>(VL_DEMUXER_MAX_VIDEO_PACKET);
const std::uint32_t AUDIO_CAP = static_cast<std::uint32_t>(VL_DEMUXER_MAX_AUDIO_PACKET);

INSTANTIATE_TEST_SUITE_P(
    Cases, DemuxerEnds,
    ::testing::Values(
        demux_case{"ClosedBeforeTheCodecId", "video", [](stream_writer& w) { w.raw("\0\0", 2); },
                   VL_DEMUXER_STATUS_ERROR, "Demuxer 'video': stream disabled due to connection error", 0, false},
        demux_case{"DisabledByTheDevice", "audio", [](stream_writer& w) { w.codec_id(fake_stream::CODEC_ID_DISABLED); },
                   VL_DEMUXER_STATUS_DISABLED, "Demuxer 'audio': stream explicitly disabled by the device", 1, false},
        demux_case{"ConfigurationErrorOnTheDevice", "video",
                   [](stream_writer& w) { w.codec_id(fake_stream::CODEC_ID_CONFIG_ERROR); }, VL_DEMUXER_STATUS_ERROR,
                   "Demuxer 'video': stream configuration error on the device", 0, false},
        demux_case{"UnknownCodec", "video", [](stream_writer& w) { w.codec_id(0x12345678); }, VL_DEMUXER_STATUS_ERROR,
                   "Unknown codec id 0x12345678", 1, false},
        demux_case{"UnknownCodecSaysTheStreamIsDisabled", "video", [](stream_writer& w) { w.codec_id(0x6d706567); },
                   VL_DEMUXER_STATUS_ERROR, "Demuxer 'video': stream disabled due to unsupported codec", 1, false},
        demux_case{"MediaHeaderWhereTheSessionBelongs", "video",
                   [](stream_writer& w) {
                     w.codec_id(fake_stream::CODEC_ID_H264);
                     w.packet(0, bytes(10));
                   },
                   VL_DEMUXER_STATUS_ERROR, "Unexpected packet (not a session header)", 0, false},
        demux_case{"ZeroLength", "video",
                   [](stream_writer& w) {
                     h264_start(w);
                     w.packet_header(0, 0);
                   },
                   VL_DEMUXER_STATUS_ERROR, "Invalid packet length: 0", 0, true},
        demux_case{"VideoPacketAboveTheCap", "video",
                   [](stream_writer& w) {
                     h264_start(w);
                     w.packet_header(0, VIDEO_CAP + 1);
                   },
                   VL_DEMUXER_STATUS_ERROR, "Demuxer 'video': packet too large (67108865 bytes)", 0, true},
        demux_case{"AudioPacketAboveTheCap", "audio",
                   [](stream_writer& w) {
                     w.codec_id(fake_stream::CODEC_ID_OPUS);
                     w.packet_header(0, AUDIO_CAP + 1);
                   },
                   VL_DEMUXER_STATUS_ERROR, "Demuxer 'audio': packet too large (1048577 bytes)", 0, true},
        demux_case{"LargestAnnouncedLengthRefusedUnallocated", "video",
                   [](stream_writer& w) {
                     h264_start(w);
                     w.packet_header(0, 0xFFFFFFFFu);
                   },
                   VL_DEMUXER_STATUS_ERROR, "Demuxer 'video': packet too large (4294967295 bytes)", 0, true},
        demux_case{"ClosedCleanlyBetweenPackets", "video",
                   [](stream_writer& w) {
                     h264_start(w);
                     w.packet(0, bytes(100));
                   },
                   VL_DEMUXER_STATUS_EOS, "Demuxer 'video': end of frames", 0, true},
        demux_case{"ClosedInTheMiddleOfAPayload", "video",
                   [](stream_writer& w) {
                     h264_start(w);
                     w.packet_header(0, 100);
                     w.raw(bytes(40).data(), 40);
                   },
                   VL_DEMUXER_STATUS_ERROR, "Demuxer 'video': end of frames", 0, true},
        demux_case{"ClosedInTheMiddleOfTheSessionHeader", "video",
                   [](stream_writer& w) {
                     w.codec_id(fake_stream::CODEC_ID_H264);
                     w.raw("\x80\0\0", 3);
                   },
                   VL_DEMUXER_STATUS_ERROR, "Demuxer 'video': starting thread", 0, false}),
    [](const ::testing::TestParamInfo<demux_case>& p) { return std::string(p.param.name); });

TEST(Demuxer, PacketFieldsComeFromTheHeader) {
  recording_packet_sink sink;
  demux_result r = demux(
      "video",
      [](stream_writer& w) {
        h264_start(w);
        w.packet(fake_stream::FLAG_KEY_FRAME | 123456, bytes(10));
        w.packet(789, bytes(20));
        // A configuration packet: its low bits are no time at all.
        w.packet(fake_stream::FLAG_CONFIG | 0x1FFFFFFFFFFFFFFFull, bytes(5));
      },
      &sink);
  EXPECT_EQ(r.status, VL_DEMUXER_STATUS_EOS);
  ASSERT_EQ(sink.packets.size(), 3u);
  EXPECT_EQ(sink.packets[0].pts, 123456);
  EXPECT_TRUE(sink.packets[0].key);
  EXPECT_EQ(sink.packets[1].pts, 789);
  EXPECT_FALSE(sink.packets[1].key);
  EXPECT_EQ(sink.packets[2].pts, AV_NOPTS_VALUE);
  EXPECT_EQ(sink.packets[2].size, 5);
  ASSERT_TRUE(sink.had_session_at_open);
  EXPECT_EQ(sink.open_session.width, 320u);
  EXPECT_EQ(sink.open_session.height, 240u);
}

TEST(Demuxer, MidStreamSessionIsPassedOnWithoutReopening) {
  recording_packet_sink sink;
  demux_result r = demux(
      "video",
      [](stream_writer& w) {
        h264_start(w);
        w.packet(1, bytes(10));
        w.session(1080, 2400, true);
        w.packet(2, bytes(10));
      },
      &sink);
  EXPECT_EQ(r.status, VL_DEMUXER_STATUS_EOS);
  EXPECT_EQ(sink.opened, 1);
  ASSERT_EQ(sink.sessions.size(), 1u);
  EXPECT_EQ(sink.sessions[0].width, 1080u);
  EXPECT_EQ(sink.sessions[0].height, 2400u);
  EXPECT_TRUE(sink.sessions[0].keep_window_size);
  EXPECT_EQ(sink.packets.size(), 2u);
}

TEST(Demuxer, H264ConfigurationGoesInFrontOfTheNextFrameOnly) {
  std::unique_ptr<media_encoder> enc = media_encoder::create_video(320, 240, 30);
  ASSERT_TRUE(enc) << "libx264 is missing";
  std::vector<encoded_packet> first = enc->encode_next();
  ASSERT_FALSE(first.empty());
  const std::vector<std::uint8_t>& config = enc->config();
  const std::vector<std::uint8_t>& key = first[0].data;
  std::vector<std::uint8_t> stale = bytes(7, 0x11);

  recording_packet_sink sink;
  demux_result r = demux(
      "video",
      [&](stream_writer& w) {
        h264_start(w);
        w.packet(fake_stream::FLAG_CONFIG, stale);  // replaced by the next one
        w.packet(fake_stream::FLAG_CONFIG, config);
        w.packet(fake_stream::FLAG_KEY_FRAME, key);
        w.packet(33333, key);  // the configuration was used up
      },
      &sink);
  EXPECT_EQ(r.status, VL_DEMUXER_STATUS_EOS);
  ASSERT_EQ(sink.packets.size(), 4u);
  EXPECT_EQ(sink.packets[1].pts, AV_NOPTS_VALUE);
  EXPECT_EQ(sink.packets[1].data, config) << "the configuration packet itself goes out unchanged";
  std::vector<std::uint8_t> merged = config;
  merged.insert(merged.end(), key.begin(), key.end());
  EXPECT_EQ(sink.packets[2].size, static_cast<int>(config.size() + key.size()));
  EXPECT_EQ(sink.packets[2].data, merged) << "configuration first, then the key frame";
  EXPECT_EQ(sink.packets[3].data, key);
}

TEST(Demuxer, OpusConfigurationIsNeverMerged) {
  std::unique_ptr<media_encoder> enc = media_encoder::create_audio();
  ASSERT_TRUE(enc) << "libopus is missing";
  std::vector<encoded_packet> media = enc->encode_next();
  ASSERT_FALSE(media.empty());
  recording_packet_sink sink;
  demux_result r = demux(
      "audio",
      [&](stream_writer& w) {
        w.codec_id(fake_stream::CODEC_ID_OPUS);
        w.packet(fake_stream::FLAG_CONFIG, enc->config());
        w.packet(0, media[0].data);
      },
      &sink);
  EXPECT_EQ(r.status, VL_DEMUXER_STATUS_EOS);
  EXPECT_FALSE(sink.had_session_at_open);
  ASSERT_EQ(sink.packets.size(), 2u);
  EXPECT_EQ(sink.packets[0].data, enc->config());
  EXPECT_EQ(sink.packets[1].data, media[0].data);
}

TEST(Demuxer, ARefusingSinkEndsTheStreamWithAnError) {
  recording_packet_sink sink;
  sink.refuse_push = true;
  demux_result r = demux(
      "video",
      [](stream_writer& w) {
        h264_start(w);
        w.packet(1, bytes(10));
        w.packet(2, bytes(10));
      },
      &sink);
  EXPECT_EQ(r.status, VL_DEMUXER_STATUS_ERROR);
  EXPECT_EQ(sink.closed, 1);
}

}  // namespace
