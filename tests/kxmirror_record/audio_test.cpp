// The audio regulator's figures and behaviour, pushed and pulled as the decoder and SDL's
// callback do; the player on SDL's disk driver, whose file holds exactly what was played.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include "media/audio_player.h"
#include "media/audio_regulator.h"
#include "support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "util/sdl_audio.h"
#include "util/sdl_window.h"

namespace {

using namespace kxmirror;

constexpr std::uint32_t RATE = 48000;
constexpr int FRAME_SAMPLES = 960;  // 20 ms
constexpr double TONE_HZ = 1000;
constexpr double TONE_LEVEL = 0.25;

// What the Opus decoder hands the player: 48 kHz stereo float.
struct float_context {
  float_context() : ctx(avcodec_alloc_context3(nullptr)) {
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&ctx->ch_layout, &stereo);
    ctx->sample_rate = RATE;
    ctx->sample_fmt = AV_SAMPLE_FMT_FLT;
  }
  ~float_context() { avcodec_free_context(&ctx); }
  AVCodecContext* ctx;
};

// Frames of the tone (or silence), with the pts a device would give them.
class tone_source {
 public:
  tone_source() : frame_(av_frame_alloc()) {
    frame_->format = AV_SAMPLE_FMT_FLT;
    frame_->nb_samples = FRAME_SAMPLES;
    frame_->sample_rate = RATE;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&frame_->ch_layout, &stereo);
    if (av_frame_get_buffer(frame_, 0) < 0) {
      ADD_FAILURE() << "no frame buffer";
    }
  }
  ~tone_source() { av_frame_free(&frame_); }
  // The next 20 ms; skip_us moves its timestamp forward, as a gap in the stream.
  const AVFrame* next(std::int64_t skip_us = 0) {
    pts_ += skip_us;
    auto* samples = reinterpret_cast<float*>(frame_->data[0]);
    for (int i = 0; i < FRAME_SAMPLES; ++i) {
      auto v = static_cast<float>(TONE_LEVEL * std::sin(2 * M_PI * TONE_HZ * static_cast<double>(index_ + i) / RATE));
      samples[2 * i] = samples[2 * i + 1] = v;
    }
    index_ += FRAME_SAMPLES;
    frame_->pts = pts_;
    pts_ += 1000000LL * FRAME_SAMPLES / RATE;
    return frame_;
  }

 private:
  AVFrame* frame_;
  std::int64_t index_ = 0;
  std::int64_t pts_ = 1000000;
};

bool any_line_with(kxmirror::testing::log_capture& logs, const std::string& part) {
  for (const std::string& t : logs.texts()) {
    if (t.find(part) != std::string::npos) {
      return true;
    }
  }
  return false;
}

TEST(AudioRegulator, FiguresAt48kHzStereoWithTheDefaultTarget) {
  float_context c;
  std::int64_t target = vl_audio_samples_of(RATE, 50000);
  EXPECT_EQ(target, 2400);
  vl_audio_regulator ar;
  ASSERT_TRUE(vl_audio_regulator_init(&ar, 8, c.ctx, static_cast<std::uint32_t>(target)));
  EXPECT_EQ(vl_audiobuf_capacity(&ar.buf), 50400u);
  vl_audio_regulator_destroy(&ar);
  EXPECT_EQ(vl_audio_regulator_max_buffered(2400, RATE, false), 2880u);
  EXPECT_EQ(vl_audio_regulator_max_buffered(2400, RATE, true), 5520u);
  // An hour of samples does not fit 32 bits.
  EXPECT_EQ(vl_audio_samples_of(RATE, 3600LL * 1000000), 172800000LL);
  EXPECT_EQ(vl_audio_samples_of(RATE, 24LL * 3600 * 1000000), 4147200000LL);
}

struct compensation_case {
  const char* name;
  std::uint32_t target;
  float avg;
  std::uint32_t cur;
  bool active;
  int compensation;
};

class Compensation : public ::testing::TestWithParam<compensation_case> {};

TEST_P(Compensation, FollowsTheAverageFill) {
  const compensation_case& c = GetParam();
  EXPECT_EQ(vl_audio_regulator_compensation(c.target, c.avg, c.cur, RATE, c.active), c.compensation);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Compensation,
    ::testing::Values(compensation_case{"SlightExcessIsBelowTheStartThreshold", 2400, 2500, 2500, false, 0},
                      compensation_case{"ShortfallStartsCompensation", 2400, 2100, 2100, false, 300},
                      compensation_case{"WhileActiveOneMillisecondIsEnough", 2400, 2340, 2400, true, 60},
                      compensation_case{"InactiveNeedsFourMilliseconds", 2400, 2340, 2400, false, 0},
                      compensation_case{"ExcessWhileTheBufferIsShortIsLeftAlone", 2400, 3000, 2000, false, 0},
                      compensation_case{"ExcessIsTakenOff", 2400, 3000, 3000, false, -600},
                      compensation_case{"NeverMoreThanTwoPercentOfTheDistance", 9600, 0, 0, false, 3840},
                      compensation_case{"NorLessThanMinusTwoPercent", 2400, 20000, 20000, false, -3840}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(AudioPlayer, SampleFramesAreClampedToSixteenBits) {
  EXPECT_EQ(vl_audio_player_sample_frames(RATE, 10000), 480);
  EXPECT_EQ(vl_audio_player_sample_frames(RATE, 1365000), 65520);
  // Two seconds are 96000 frames: clamped, where the wrapped value (30464) would be wrong.
  EXPECT_EQ(vl_audio_player_sample_frames(RATE, 2000000), 65535);
}

class Regulator : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(vl_audio_regulator_init(&ar, 8, c.ctx, 2400)); }
  void TearDown() override { vl_audio_regulator_destroy(&ar); }
  // Pulls n samples; true when every one of them is silent.
  bool pull_silent(std::uint32_t n) {
    std::vector<float> out(2 * n, 1.0f);
    vl_audio_regulator_pull(&ar, reinterpret_cast<std::uint8_t*>(out.data()), n);
    return std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; });
  }
  float_context c;
  vl_audio_regulator ar;
  tone_source tone;
};

TEST_F(Regulator, PlaysSilenceUntilTheTargetIsBufferedAndKeepsLittleMoreBeforePlaying) {
  ASSERT_TRUE(vl_audio_regulator_push(&ar, tone.next()));
  ASSERT_TRUE(vl_audio_regulator_push(&ar, tone.next()));
  EXPECT_TRUE(pull_silent(480)) << "played before 2400 samples were there";
  EXPECT_FALSE(ar.played.load());
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(vl_audio_regulator_push(&ar, tone.next()));
    EXPECT_LE(vl_audiobuf_can_read(&ar.buf), 2880u) << "frame " << i;
  }
  EXPECT_FALSE(pull_silent(480)) << "the tone did not start once the target was buffered";
  EXPECT_TRUE(ar.played.load());
}

TEST_F(Regulator, AGapOfOneHundredFiftyMillisecondsIsADiscontinuity) {
  kxmirror::testing::log_capture logs(VL_LOG_LEVEL_VERBOSE);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(vl_audio_regulator_push(&ar, tone.next()));
    pull_silent(960);
  }
  EXPECT_FALSE(any_line_with(logs, "Discontinuity"));
  std::uint32_t before = vl_audiobuf_can_read(&ar.buf);
  ASSERT_TRUE(vl_audio_regulator_push(&ar, tone.next(150000)));
  EXPECT_TRUE(any_line_with(logs, "[Audio] Discontinuity detected: 150000µs"));
  EXPECT_GE(vl_audiobuf_can_read(&ar.buf), std::max<std::uint32_t>(before, 2400u)) << "not topped up to the target";
}

// Ten seconds of a device exactly as fast as the output: never above the threshold.
TEST_F(Regulator, SteadyStateNeverCrossesTheThreshold) {
  kxmirror::testing::log_capture logs(VL_LOG_LEVEL_VERBOSE);
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(vl_audio_regulator_push(&ar, tone.next()));
  }
  for (int i = 0; i < 500; ++i) {
    ASSERT_TRUE(vl_audio_regulator_push(&ar, tone.next()));
    pull_silent(480);
    pull_silent(480);
  }
  EXPECT_FALSE(any_line_with(logs, "Buffering threshold exceeded"));
  EXPECT_TRUE(any_line_with(logs, "[Audio] Buffering: target=2400")) << "no buffering line in 10 s";
  EXPECT_EQ(ar.underflow.load(), 0u);
}

// Goertzel: the amplitude of the frequency hz in n samples.
double amplitude_at(const std::vector<float>& mono, std::size_t from, std::size_t n, double hz) {
  double coeff = 2 * std::cos(2 * M_PI * hz / RATE);
  double s1 = 0, s2 = 0;
  for (std::size_t i = from; i < from + n; ++i) {
    double s = mono[i] + coeff * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  return 2 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(n);
}

// The player on SDL's disk driver, fed at the device's pace: what reached the "speaker" is
// about 50 ms of silence (the target), then the tone at its level.
TEST(AudioPlayer, PlaysTheToneAfterTheTargetBufferingOnTheDiskDriver) {
  mykestrix::test::TempDir dir{"kxmirror-test"};
  std::string capture = dir.file("played.raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
  ASSERT_TRUE(vl_sdl_init_audio());
  ASSERT_STREQ(vl_sdl_audio_driver(), "disk");
  float_context c;
  vl_audio_player ap;
  vl_audio_player_init(&ap, 50000, 10000);
  ASSERT_TRUE(ap.ops->open(&ap, c.ctx, nullptr));
  EXPECT_EQ(ap.aout_buffer_size, 1024u * 8);
  tone_source tone;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 60; ++i) {  // 1.2 s
    std::this_thread::sleep_until(start + std::chrono::milliseconds(20 * i));
    ASSERT_TRUE(ap.ops->push(&ap, tone.next()));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  ap.ops->close(&ap);
  vl_sdl_quit_audio();
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");

  std::ifstream in(capture, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> mono(bytes.size() / 8);
  for (std::size_t i = 0; i < mono.size(); ++i) {
    std::memcpy(&mono[i], bytes.data() + 8 * i, sizeof(float));
  }
  ASSERT_GT(mono.size(), RATE / 2) << "less than half a second was played";
  auto first = std::find_if(mono.begin(), mono.end(), [](float v) { return std::fabs(v) > 1e-4f; });
  ASSERT_NE(first, mono.end()) << "only silence was played";
  double silence_ms = 1000.0 * static_cast<double>(first - mono.begin()) / RATE;
  // The target is reached with the third 20 ms frame, at 40 ms, by the callback's 10 ms steps.
  EXPECT_GE(silence_ms, 30) << "played before the target was buffered";
  EXPECT_LE(silence_ms, 400);  // wide: the machine is shared
  auto from = static_cast<std::size_t>(first - mono.begin()) + RATE / 10;
  ASSERT_GT(mono.size(), from + 4800);
  double level = amplitude_at(mono, from, 4800, TONE_HZ);
  EXPECT_NEAR(level, TONE_LEVEL, TONE_LEVEL * 0.1) << "the tone's level";
  EXPECT_LT(amplitude_at(mono, from, 4800, 1500), TONE_LEVEL * 0.1) << "another frequency";
}

// A driver that starts but whose device does not open, as ALSA without a sound card: the disk
// driver writing into a folder that does not exist.
struct fallback_case {
  const char* name;
  bool driver_from_environment;  // the user chose the driver
  bool opens;
  const char* driver_after;
  const char* line;
};

class AudioFallback : public ::testing::TestWithParam<fallback_case> {};

TEST_P(AudioFallback, OnlyWhenTheUserChoseNoDriver) {
  const fallback_case& c = GetParam();
  setenv("SDL_DISKAUDIOFILE", "/nonexistent-folder/played.raw", 1);
  if (c.driver_from_environment) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
  } else {
    unsetenv("SDL_AUDIODRIVER");
    ASSERT_TRUE(vl_sdl_set_hint("SDL_AUDIODRIVER", "disk"));
  }
  ASSERT_TRUE(vl_sdl_init_audio());
  ASSERT_STREQ(vl_sdl_audio_driver(), "disk");
  kxmirror::testing::log_capture logs;
  float_context ctx;
  vl_audio_player ap;
  vl_audio_player_init(&ap, 50000, 10000);
  bool opened = ap.ops->open(&ap, ctx.ctx, nullptr);
  EXPECT_EQ(opened, c.opens);
  EXPECT_TRUE(any_line_with(logs, c.line)) << "no \"" << c.line << "\"";
  EXPECT_STREQ(vl_sdl_audio_driver(), c.driver_after);
  if (opened) {
    tone_source tone;
    EXPECT_TRUE(ap.ops->push(&ap, tone.next()));
    ap.ops->close(&ap);
  }
  vl_sdl_quit_audio();
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
}

INSTANTIATE_TEST_SUITE_P(Cases, AudioFallback,
                         ::testing::Values(fallback_case{"NoChoiceFallsBackToTheDummyDriver", false, true, "dummy",
                                                         "falling back to the dummy audio driver: no sound"},
                                           fallback_case{"TheUsersDriverIsKept", true, false, "disk",
                                                         "Could not open audio device: "}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
