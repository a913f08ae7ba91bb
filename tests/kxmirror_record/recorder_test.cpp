// The recorder driven as the demuxers drive it: its sinks opened with real codec contexts and
// fed real H.264 and Opus packets from the fake device's encoders; the files read back with
// ffprobe.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "media/recorder.h"
#include "media_encoder.h"
#include "probe.h"
#include "support/log_capture.h"
#include "tests/support/temp_dir.h"

// The client's threads and locks are SDL's: an allocation made inside libSDL2 for its own
// bookkeeping can still be held at exit (as in the gamepad tests). Leaks of our code, whose
// stacks do not run through libSDL2, still fail the sanitized run.
extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2\n"; }

namespace {

using namespace kxmirror;
using kxtest_record::packets_of;
using kxtest_record::probe;

constexpr auto END_WAIT = std::chrono::seconds(10);

AVCodecContext* video_context() {
  AVCodecContext* ctx = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264));
  ctx->width = 320;
  ctx->height = 240;
  ctx->pix_fmt = AV_PIX_FMT_YUV420P;
  return ctx;
}

AVCodecContext* audio_context(AVCodecID id) {
  AVCodecContext* ctx = avcodec_alloc_context3(avcodec_find_decoder(id));
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  av_channel_layout_copy(&ctx->ch_layout, &stereo);
  ctx->sample_rate = 48000;
  if (id == AV_CODEC_ID_PCM_S16LE) {
    ctx->sample_fmt = AV_SAMPLE_FMT_S16;
  }
  return ctx;
}

bool push(vl_packet_sink* sink, const std::vector<std::uint8_t>& data, std::int64_t pts, bool key = false) {
  AVPacket* p = av_packet_alloc();
  av_new_packet(p, static_cast<int>(data.size()));
  std::copy(data.begin(), data.end(), p->data);
  p->pts = pts;
  p->dts = pts;
  if (key) {
    p->flags |= AV_PKT_FLAG_KEY;
  }
  bool ok = sink->ops->push(sink, p);
  av_packet_free(&p);
  return ok;
}

// One recording: init, start, the sinks opened, what feed does, then the sinks closed and the
// recorder joined.
struct recording {
  bool success = false;
  bool ended = false;
  std::vector<std::string> log;
};

struct streams {
  vl_packet_sink* video = nullptr;
  vl_packet_sink* audio = nullptr;
};

// How a recording is driven. The audio stream, when expected, is either opened or, as a device
// that cannot capture audio makes the demuxer do, disabled without being opened.
struct setup {
  vl_record_format format = VL_RECORD_FORMAT_MKV;
  bool video = true;
  bool audio = true;
  vl_orientation orientation = VL_ORIENTATION_0;
  AVCodecID audio_codec = AV_CODEC_ID_OPUS;
  bool audio_disabled = false;
  bool open_video = true;
};

recording record(const std::string& file, const setup& how, const std::function<void(streams)>& feed) {
  kxmirror::testing::log_capture logs(VL_LOG_LEVEL_DEBUG);
  std::promise<bool> ended;
  static const vl_recorder_callbacks cbs = {[](vl_recorder*, bool success, void* userdata) {
    static_cast<std::promise<bool>*>(userdata)->set_value(success);
  }};
  vl_recorder r;
  recording out;
  if (!vl_recorder_init(&r, file.c_str(), how.format, how.video, how.audio, how.orientation, &cbs, &ended)) {
    ADD_FAILURE() << "init failed";
    return out;
  }
  std::future<bool> result = ended.get_future();
  EXPECT_TRUE(vl_recorder_start(&r));
  AVCodecContext* vctx = video_context();
  AVCodecContext* actx = audio_context(how.audio_codec);
  streams s;
  if (how.video && how.open_video) {
    EXPECT_TRUE(r.video_sink.ops->open(&r.video_sink, vctx, nullptr));
    s.video = &r.video_sink;
  }
  if (how.audio && how.audio_disabled) {
    r.audio_sink.ops->disable(&r.audio_sink);
  } else if (how.audio) {
    EXPECT_TRUE(r.audio_sink.ops->open(&r.audio_sink, actx, nullptr));
    s.audio = &r.audio_sink;
  }
  feed(s);
  // The end of the streams, as the demuxers close their sinks.
  if (s.video) {
    r.video_sink.ops->close(&r.video_sink);
  }
  if (s.audio) {
    r.audio_sink.ops->close(&r.audio_sink);
  }
  vl_recorder_stop(&r);
  if (result.wait_for(END_WAIT) == std::future_status::ready) {
    out.ended = true;
    out.success = result.get();
  } else {
    ADD_FAILURE() << "the recorder did not end within 10 s";
  }
  vl_recorder_join(&r);
  vl_recorder_destroy(&r);
  avcodec_free_context(&vctx);
  avcodec_free_context(&actx);
  out.log = logs.texts();
  return out;
}

std::string dump(const std::vector<std::string>& log) {
  std::string all;
  for (const std::string& l : log) {
    all += "  " + l + "\n";
  }
  return all;
}

bool has_line(const recording& r, const std::string& line) {
  return std::find(r.log.begin(), r.log.end(), line) != r.log.end();
}

// Real H.264: the configuration, then n frames with the pts the script gives.
void feed_video(vl_packet_sink* sink, int n, const std::function<std::int64_t(int)>& pts_of) {
  auto enc = media_encoder::create_video(320, 240, 30);
  ASSERT_TRUE(enc);
  ASSERT_TRUE(push(sink, enc->config(), AV_NOPTS_VALUE));
  int i = 0;
  while (i < n) {
    for (const encoded_packet& p : enc->encode_next()) {
      if (i < n) {
        ASSERT_TRUE(push(sink, p.data, pts_of(i), p.key));
        ++i;
      }
    }
  }
}

void feed_opus(vl_packet_sink* sink, int n, std::int64_t first_pts) {
  auto enc = media_encoder::create_audio();
  ASSERT_TRUE(enc);
  ASSERT_TRUE(push(sink, enc->config(), AV_NOPTS_VALUE));
  int i = 0;
  while (i < n) {
    for (const encoded_packet& p : enc->encode_next()) {
      if (i < n) {
        ASSERT_TRUE(push(sink, p.data, first_pts + 20000 * i));
        ++i;
      }
    }
  }
}

double number(const nlohmann::json& j, const char* key) { return std::stod(j.value(key, std::string("nan"))); }

TEST(Recorder, FirstMediaPacketOfEitherStreamIsTheOrigin) {
  mykestrix::test::TempDir dir{"kxmirror-test"};
  std::string file = dir.file("both.mp4");
  recording r = record(file, {.format = VL_RECORD_FORMAT_MP4}, [](streams s) {
    feed_opus(s.audio, 10, 4990000);
    feed_video(s.video, 10, [](int i) { return 5000000 + 33333 * i; });
  });
  ASSERT_TRUE(r.success) << dump(r.log);
  auto p = probe(file);
  ASSERT_TRUE(p.ok) << p.errors;
  EXPECT_EQ(p.errors, "");
  auto video = packets_of(p, "video");
  auto audio = packets_of(p, "audio");
  ASSERT_EQ(video.size(), 10u);
  ASSERT_GE(audio.size(), 1u);
  EXPECT_NEAR(number(video.front(), "pts_time"), 0.010, 1e-9) << "5.000 s against an origin of 4.990 s";
  EXPECT_NEAR(number(audio.front(), "pts_time"), 0.0, 1e-9);
  EXPECT_TRUE(has_line(r, "Recording started to mp4 file: " + file)) << dump(r.log);
  EXPECT_TRUE(has_line(r, "Recording complete to mp4 file: " + file)) << dump(r.log);
}

TEST(Recorder, EqualTimestampsAreMadeToGrowByOneTick) {
  mykestrix::test::TempDir dir{"kxmirror-test"};
  std::string file = dir.file("same.mkv");
  recording r = record(file, {.audio = false}, [](streams s) {
    // 0, 100 ms, 100 ms, 200 ms
    feed_video(s.video, 4, [](int i) { return std::int64_t(100000) * (i - (i >= 2 ? 1 : 0)); });
  });
  ASSERT_TRUE(r.success) << dump(r.log);
  auto p = probe(file);
  ASSERT_TRUE(p.ok) << p.errors;
  auto video = packets_of(p, "video");
  ASSERT_EQ(video.size(), 4u);
  std::vector<long> pts;
  for (const auto& v : video) {
    pts.push_back(v.value("pts", -1L));
  }
  // Matroska counts in milliseconds: the repeated 100 becomes 101.
  EXPECT_EQ(pts, (std::vector<long>{0, 100, 101, 200}));
  EXPECT_TRUE(has_line(r, "Fixing PTS non monotonically increasing in stream 0 (100 >= 100)")) << dump(r.log);
}

struct orientation_case {
  const char* name;
  vl_orientation orientation;
  const char* log;  // empty: none
  double rotation;  // as ffprobe reads the display matrix back
};

class RecordOrientation : public ::testing::TestWithParam<orientation_case> {};

TEST_P(RecordOrientation, IsWrittenAsADisplayMatrix) {
  const orientation_case& c = GetParam();
  mykestrix::test::TempDir dir{"kxmirror-test"};
  std::string file = dir.file("turned.mp4");
  recording r = record(file, {.format = VL_RECORD_FORMAT_MP4, .audio = false, .orientation = c.orientation},
                       [](streams s) { feed_video(s.video, 3, [](int i) { return 40000 * i; }); });
  ASSERT_TRUE(r.success) << dump(r.log);
  auto p = probe(file);
  ASSERT_TRUE(p.ok) << p.errors;
  const auto& stream = p.json["streams"][0];
  if (*c.log) {
    EXPECT_TRUE(has_line(r, c.log)) << dump(r.log);
    ASSERT_TRUE(stream.contains("side_data_list")) << stream.dump();
    const auto& side = stream["side_data_list"][0];
    EXPECT_EQ(side.value("side_data_type", ""), "Display Matrix");
    EXPECT_DOUBLE_EQ(side.value("rotation", 0.0), c.rotation);
  } else {
    EXPECT_FALSE(stream.contains("side_data_list")) << stream.dump();
  }
}

// The matrix of a clockwise quarter turn (the screen's 90) reads back in ffprobe as -90: FFmpeg
// counts counterclockwise, and its players turn such a recording clockwise, as the screen does.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordOrientation,
    ::testing::Values(orientation_case{"None", VL_ORIENTATION_0, "", 0},
                      orientation_case{"Quarter", VL_ORIENTATION_90, "Record orientation set to 90", -90},
                      orientation_case{"Half", VL_ORIENTATION_180, "Record orientation set to 180", -180},
                      orientation_case{"ThreeQuarters", VL_ORIENTATION_270, "Record orientation set to 270", 90}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Recorder, RawAudioNeedsNoConfigurationPacket) {
  mykestrix::test::TempDir dir{"kxmirror-test"};
  std::string file = dir.file("raw.wav");
  recording r = record(file, {.format = VL_RECORD_FORMAT_WAV, .video = false, .audio_codec = AV_CODEC_ID_PCM_S16LE},
                       [](streams s) {
                         std::vector<std::uint8_t> pcm(3840, 0);
                         for (int i = 0; i < 5; ++i) {
                           ASSERT_TRUE(push(s.audio, pcm, 1000000 + 20000 * i));
                         }
                       });
  ASSERT_TRUE(r.success) << dump(r.log);
  auto p = probe(file);
  ASSERT_TRUE(p.ok) << p.errors;
  EXPECT_EQ(p.json["streams"][0].value("codec_name", ""), "pcm_s16le");
  EXPECT_NEAR(std::stod(p.json["format"].value("duration", "0")), 0.1, 0.001);
}

TEST(Recorder, DisabledAudioLetsTheVideoBeRecordedAlone) {
  mykestrix::test::TempDir dir{"kxmirror-test"};
  std::string file = dir.file("video.mp4");
  recording r = record(file, {.format = VL_RECORD_FORMAT_MP4, .audio_disabled = true},
                       [](streams s) { feed_video(s.video, 5, [](int i) { return 40000 * i; }); });
  ASSERT_TRUE(r.success) << dump(r.log);
  EXPECT_TRUE(has_line(r, "Audio stream recording disabled")) << dump(r.log);
  auto p = probe(file);
  ASSERT_TRUE(p.ok) << p.errors;
  EXPECT_EQ(p.json["streams"].size(), 1u);
  auto video = packets_of(p, "video");
  ASSERT_EQ(video.size(), 5u);
  EXPECT_NEAR(number(video[2], "duration_time"), 0.040, 1e-9) << "a packet's duration runs to the next one";
  EXPECT_NEAR(number(video.back(), "duration_time"), 0.100, 1e-9) << "the last video packet's duration";
}

struct failure_case {
  const char* name;
  setup how;
  std::function<void(streams)> feed;
  std::vector<std::string> lines;
};

class RecorderFailure : public ::testing::TestWithParam<failure_case> {};

TEST_P(RecorderFailure, ReportsFailureWithItsLines) {
  const failure_case& c = GetParam();
  mykestrix::test::TempDir dir{"kxmirror-test"};
  std::string file = dir.file("failed.mkv");
  recording r = record(file, c.how, c.feed);
  ASSERT_TRUE(r.ended);
  EXPECT_FALSE(r.success);
  for (std::string line : c.lines) {
    if (line.ends_with(" to ")) {
      line += file;
    }
    EXPECT_TRUE(has_line(r, line)) << "missing \"" << line << "\" in\n" << dump(r.log);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecorderFailure,
    ::testing::Values(failure_case{"StopBeforeAnyVideoPacket",
                                   {.audio = false},
                                   [](streams) {},
                                   {"Recording stopped before headers were processed", "Recording failed to "}},
                      failure_case{"StopBeforeTheVideoStreamOpened",
                                   {.audio = false, .open_video = false},
                                   [](streams) {},
                                   {"Recording stopped before headers were processed", "Recording failed to "}},
                      failure_case{"FirstVideoPacketIsMedia",
                                   {.audio = false},
                                   [](streams s) { push(s.video, std::vector<std::uint8_t>(100, 1), 0, true); },
                                   {"The first video packet is not a config packet", "Recording failed to "}},
                      failure_case{"FirstAudioPacketIsMedia",
                                   {.video = false},
                                   [](streams s) { push(s.audio, std::vector<std::uint8_t>(100, 1), 0); },
                                   {"The first audio packet is not a config packet", "Recording failed to "}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Recorder, AnUnwritableFileIsAFailure) {
  mykestrix::test::TempDir dir{"kxmirror-test"};
  std::string file = dir.file("no/such/folder/x.mkv");
  recording r = record(file, {.audio = false, .open_video = false}, [](streams) {});
  EXPECT_FALSE(r.success);
  EXPECT_TRUE(has_line(r, "Failed to open output file: " + file)) << dump(r.log);
}

// The configuration packet may arrive before the recorder thread ran at all.
TEST(Recorder, AConfigurationPacketAtOnceNeverCrashes) {
  mykestrix::test::TempDir dir{"kxmirror-test"};
  auto enc = media_encoder::create_video(320, 240, 30);
  ASSERT_TRUE(enc);
  std::vector<encoded_packet> first = enc->encode_next();
  ASSERT_FALSE(first.empty());
  for (int run = 0; run < 50; ++run) {
    std::string file = dir.file("run" + std::to_string(run) + ".mkv");
    recording r = record(file, {.audio = false}, [&](streams s) {
      push(s.video, enc->config(), AV_NOPTS_VALUE);
      push(s.video, first[0].data, 0, true);
    });
    ASSERT_TRUE(r.success) << "run " << run << "\n" << dump(r.log);
  }
}

}  // namespace
