// The decoder with the real H.264 decoder, fed by the fake device's numbered pattern.

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "frame_number.h"
#include "media/decoder.h"
#include "media_encoder.h"
#include "support/log_capture.h"

namespace {

using namespace kxmirror;

struct recording_frame_sink : vl_frame_sink {
  recording_frame_sink();
  std::vector<int> numbers;  // -1 where the pattern could not be read
  int opened = 0;
  int closed = 0;
  bool refuse_open = false;
  vl_frame_sink_ops storage{};
};

recording_frame_sink* rec(vl_frame_sink* s) { return static_cast<recording_frame_sink*>(s); }

recording_frame_sink::recording_frame_sink() {
  storage.open = [](vl_frame_sink* s, const AVCodecContext*, const vl_stream_session*) {
    if (rec(s)->refuse_open) {
      return false;
    }
    ++rec(s)->opened;
    return true;
  };
  storage.close = [](vl_frame_sink* s) { ++rec(s)->closed; };
  storage.push = [](vl_frame_sink* s, const AVFrame* f) {
    std::uint16_t n = 0;
    bool ok = fake_stream::read_frame_number(
        f->width, f->height, [f](int x, int y) { return f->data[0][y * f->linesize[0] + x]; }, &n);
    rec(s)->numbers.push_back(ok ? n : -1);
    return true;
  };
  ops = &storage;
}

// The packets of n numbered frames, the configuration merged into the first, as the demuxer
// hands them over.
std::vector<AVPacket*> encode(int width, int height, int n) {
  std::unique_ptr<media_encoder> enc = media_encoder::create_video(width, height, 30);
  std::vector<AVPacket*> out;
  if (!enc) {
    return out;
  }
  bool first = true;
  for (int i = 0; i < n; ++i) {
    for (const encoded_packet& p : enc->encode_next()) {
      std::vector<std::uint8_t> data = p.data;
      if (first) {
        data.insert(data.begin(), enc->config().begin(), enc->config().end());
        first = false;
      }
      AVPacket* pkt = av_packet_alloc();
      av_new_packet(pkt, static_cast<int>(data.size()));
      std::copy(data.begin(), data.end(), pkt->data);
      pkt->pts = pkt->dts = p.pts_us;
      out.push_back(pkt);
    }
  }
  return out;
}

struct h264_decoder_fixture {
  AVCodecContext* ctx = nullptr;
  vl_decoder decoder;
  recording_frame_sink sink;

  explicit h264_decoder_fixture(std::uint32_t width, std::uint32_t height) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    ctx = avcodec_alloc_context3(codec);
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    ctx->width = static_cast<int>(width);
    ctx->height = static_cast<int>(height);
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    EXPECT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
    vl_decoder_init(&decoder, "video");
    vl_frame_source_add_sink(&decoder.frame_source, &sink);
  }
  ~h264_decoder_fixture() { avcodec_free_context(&ctx); }

  bool push(const AVPacket* p) { return decoder.ops->push(&decoder, p); }
};

void free_all(std::vector<AVPacket*>& packets) {
  for (AVPacket*& p : packets) {
    av_packet_free(&p);
  }
}

std::vector<int> iota(int n) {
  std::vector<int> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    v[static_cast<std::size_t>(i)] = i;
  }
  return v;
}

TEST(Decoder, EveryNumberedFrameComesOutInOrder) {
  std::vector<AVPacket*> packets = encode(320, 240, 20);
  ASSERT_EQ(packets.size(), 20u) << "libx264 missing or not one packet per frame";
  h264_decoder_fixture f(320, 240);
  vl_stream_session session{320, 240, false};
  ASSERT_TRUE(f.decoder.ops->open(&f.decoder, f.ctx, &session));
  for (AVPacket* p : packets) {
    ASSERT_TRUE(f.push(p));
  }
  f.decoder.ops->close(&f.decoder);
  EXPECT_EQ(f.sink.numbers, iota(20));
  EXPECT_EQ(f.sink.closed, 1);
  free_all(packets);
}

TEST(Decoder, AFullCodecGetsThePacketAgainAfterDraining) {
  std::vector<AVPacket*> packets = encode(320, 240, 20);
  ASSERT_EQ(packets.size(), 20u);
  h264_decoder_fixture f(320, 240);
  vl_stream_session session{320, 240, false};
  ASSERT_TRUE(f.decoder.ops->open(&f.decoder, f.ctx, &session));
  // Fill the codec: send without receiving until it refuses a packet.
  std::size_t next = 0;
  while (next < packets.size() && avcodec_send_packet(f.ctx, packets[next]) == 0) {
    ++next;
  }
  ASSERT_LT(next, packets.size()) << "the codec never asked for its output to be read";
  ASSERT_GT(next, 0u);
  // The refused packet goes through the decoder first.
  for (; next < packets.size(); ++next) {
    ASSERT_TRUE(f.push(packets[next])) << "packet " << next;
  }
  f.decoder.ops->close(&f.decoder);
  EXPECT_EQ(f.sink.numbers, iota(20)) << "a frame was lost or reordered";
  free_all(packets);
}

TEST(Decoder, ConfigurationPacketIsNotDecoded) {
  h264_decoder_fixture f(320, 240);
  ASSERT_TRUE(f.decoder.ops->open(&f.decoder, f.ctx, nullptr));
  AVPacket* config = av_packet_alloc();
  av_new_packet(config, 4);
  std::fill(config->data, config->data + 4, 0xFF);  // would be a decoding error if sent
  config->pts = config->dts = AV_NOPTS_VALUE;
  kxmirror::testing::log_capture logs;
  EXPECT_TRUE(f.push(config));
  EXPECT_TRUE(logs.errors().empty());
  f.decoder.ops->close(&f.decoder);
  av_packet_free(&config);
}

TEST(Decoder, SizeWarningsAppearOncePerChange) {
  std::vector<AVPacket*> landscape = encode(320, 240, 3);
  std::vector<AVPacket*> portrait = encode(240, 320, 3);
  ASSERT_EQ(landscape.size(), 3u);
  ASSERT_EQ(portrait.size(), 3u);
  h264_decoder_fixture f(320, 240);
  vl_stream_session session{320, 240, false};
  ASSERT_TRUE(f.decoder.ops->open(&f.decoder, f.ctx, &session));
  kxmirror::testing::log_capture logs;
  for (AVPacket* p : landscape) {
    ASSERT_TRUE(f.push(p));
  }
  EXPECT_TRUE(logs.texts().empty()) << "frames of the announced size are no news";
  for (AVPacket* p : portrait) {
    ASSERT_TRUE(f.push(p));
  }
  EXPECT_EQ(logs.texts(), (std::vector<std::string>{
                              "Unexpected video size: 240x320 (expected 320x240)",
                              "The encoder did not respect the requested size, please retry with a lower "
                              "resolution (-m/--max-size)",
                          }));
  logs.clear();
  vl_stream_session turned{240, 320, false};
  ASSERT_TRUE(f.decoder.ops->push_session(&f.decoder, &turned));
  for (AVPacket* p : landscape) {
    ASSERT_TRUE(f.push(p));  // back to 320x240, now unexpected: warned once again
  }
  EXPECT_EQ(logs.texts().size(), 2u);
  f.decoder.ops->close(&f.decoder);
  free_all(landscape);
  free_all(portrait);
}

TEST(Decoder, OpenFailingInAFrameSinkLeavesNothingOpen) {
  h264_decoder_fixture f(320, 240);
  f.sink.refuse_open = true;
  EXPECT_FALSE(f.decoder.ops->open(&f.decoder, f.ctx, nullptr));
  EXPECT_EQ(f.decoder.frame, nullptr);
  EXPECT_EQ(f.sink.closed, 0);
}

}  // namespace
