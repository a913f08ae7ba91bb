// Whole sessions of the real kxmirror against the fake adb and device server: every recording
// format read back with ffprobe, what the speakers got on SDL's disk driver, and the delay
// buffer and audio edge cases as the program logs them.

#include <cmath>
#include <csignal>
#include <algorithm>
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "probe.h"
#include "support/child.h"
#include "tests/support/temp_dir.h"
#include "test_support.h"

namespace {

using kxtest::fake_phone;
using kxtest_record::packets_of;
using kxtest_record::probe;
namespace kt = kxmirror::testing;

constexpr int SESSION_WAIT_MS = 20000;

struct session_run {
  int exit_code = -1;
  std::string output;
};

session_run run_session(const std::string& mode, const std::vector<std::string>& args,
                        const std::vector<std::string>& env = {"SDL_AUDIODRIVER=dummy"}) {
  fake_phone phone;
  phone.scenario("server_mode " + mode);
  std::vector<std::string> argv = {KXMIRROR_BIN, "-V", "verbose"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> full_env = {
      std::string("ADB=") + FAKE_ADB_PATH,
      "FAKE_ADB_STATE=" + phone.state().string(),
      "KXMIRROR_SERVER_PATH=" + phone.server_file().string(),
      "SDL_VIDEODRIVER=dummy",
  };
  full_env.insert(full_env.end(), env.begin(), env.end());
  kt::running_child child = kt::start_child(argv, full_env);
  session_run run;
  if (child.pid <= 0) {
    ADD_FAILURE() << "could not start kxmirror";
    return run;
  }
  run.output = kt::read_until(child.out_fd, "\x01never", SESSION_WAIT_MS);
  if (!kt::wait_child(child.pid, 5000, &run.exit_code)) {
    ADD_FAILURE() << "kxmirror did not end within the bound:\n" << run.output;
    kill(child.pid, SIGKILL);
    kt::wait_child(child.pid, 5000, &run.exit_code);
  }
  close(child.in_fd);
  close(child.out_fd);
  return run;
}

bool has(const session_run& run, const std::string& text) { return run.output.find(text) != std::string::npos; }

// The comment tag, wherever the container keeps it (the format, or the stream for Ogg) and
// however it spells its name.
std::string comment_of(const nlohmann::json& probed) {
  std::vector<nlohmann::json> holders = {probed["format"]};
  for (const auto& s : probed["streams"]) {
    holders.push_back(s);
  }
  for (const auto& h : holders) {
    if (!h.contains("tags")) {
      continue;
    }
    for (const auto& [key, value] : h["tags"].items()) {
      std::string lower = key;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
      if (lower == "comment") {
        return value.get<std::string>();
      }
    }
  }
  return "";
}

struct format_case {
  const char* name;
  const char* file;
  std::vector<std::string> args;
  std::vector<std::string> codecs;  // of the streams, in order
};

class RecordFormat : public ::testing::TestWithParam<format_case> {};

TEST_P(RecordFormat, IsWrittenAndReadsBack) {
  const format_case& c = GetParam();
  mykestrix::test::TempDir dir{"kxmirror-test"};
  std::string file = dir.file(c.file);
  std::vector<std::string> args = {"--no-window", "--no-audio-playback", "--time-limit=2", "-r", file};
  args.insert(args.end(), c.args.begin(), c.args.end());
  session_run run = run_session("normal", args);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(has(run, "Recording complete to ")) << run.output;
  auto p = probe(file);
  ASSERT_TRUE(p.ok) << p.errors << "\n" << run.output;
  EXPECT_EQ(p.errors, "") << "ffprobe complained";
  EXPECT_EQ(comment_of(p.json), "Recorded by vistrel 4.0") << p.json["format"].dump();
  // The streams come in the order the demuxers opened them.
  std::vector<std::string> codecs;
  for (const auto& s : p.json["streams"]) {
    codecs.push_back(s.value("codec_name", ""));
  }
  std::sort(codecs.begin(), codecs.end());
  EXPECT_EQ(codecs, c.codecs);
  for (const char* type : {"video", "audio"}) {
    auto packets = packets_of(p, type);
    if (packets.empty()) {
      continue;
    }
    EXPECT_GT(packets.size(), 10u) << type;
    double last = -1;
    for (const auto& packet : packets) {
      double pts = std::stod(packet.value("pts_time", "nan"));
      EXPECT_GT(pts, last) << type << " timestamps do not grow";
      last = pts;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordFormat,
    ::testing::Values(format_case{"Mp4", "a.mp4", {}, {"h264", "opus"}},
                      format_case{"Mkv", "a.mkv", {}, {"h264", "opus"}},
                      format_case{"M4a", "a.m4a", {"--no-video", "--audio-codec=aac"}, {"aac"}},
                      format_case{"Mka", "a.mka", {"--no-video"}, {"opus"}},
                      format_case{"Opus", "a.opus", {"--no-video"}, {"opus"}},
                      format_case{"Aac", "a.aac", {"--no-video", "--audio-codec=aac"}, {"aac"}},
                      format_case{"Flac", "a.flac", {"--no-video", "--audio-codec=flac"}, {"flac"}},
                      format_case{"Mp4Flac", "a.mp4", {"--audio-codec=flac"}, {"flac", "h264"}},
                      format_case{"M4aFlac", "a.m4a", {"--no-video", "--audio-codec=flac"}, {"flac"}},
                      format_case{"Wav", "a.wav", {"--no-video", "--audio-codec=raw"}, {"pcm_s16le"}}),
    [](const auto& test) { return std::string(test.param.name); });

// Raw audio, whose timestamps the device sets exactly: video at 5.000 s, audio at 4.990 s.
TEST(SessionRecord, TheEarlierStreamSetsTheOrigin) {
  mykestrix::test::TempDir dir{"kxmirror-test"};
  std::string file = dir.file("shifted.mkv");
  session_run run =
      run_session("video-start-pts=5000000,audio-start-pts=4990000",
                  {"--no-window", "--no-audio-playback", "--time-limit=2", "--audio-codec=raw", "-r", file});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  auto p = probe(file);
  ASSERT_TRUE(p.ok) << p.errors;
  auto video = packets_of(p, "video");
  auto audio = packets_of(p, "audio");
  ASSERT_FALSE(video.empty());
  ASSERT_FALSE(audio.empty());
  EXPECT_NEAR(std::stod(video.front().value("pts_time", "nan")), 0.010, 1e-4);
  EXPECT_NEAR(std::stod(audio.front().value("pts_time", "nan")), 0.0, 1e-4);
}

TEST(SessionRecord, TheRecordOrientationIsADisplayMatrix) {
  mykestrix::test::TempDir dir{"kxmirror-test"};
  std::string file = dir.file("turned.mp4");
  session_run run =
      run_session("normal", {"--no-window", "--no-audio", "--time-limit=2", "--record-orientation=90", "-r", file});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(has(run, "INFO: Record orientation set to 90")) << run.output;
  auto p = probe(file);
  ASSERT_TRUE(p.ok) << p.errors;
  const auto& stream = p.json["streams"][0];
  ASSERT_TRUE(stream.contains("side_data_list")) << stream.dump();
  // ffprobe's -90: a clockwise quarter turn, as the screen shows --display-orientation=90.
  EXPECT_DOUBLE_EQ(stream["side_data_list"][0].value("rotation", 0.0), -90.0);
}

TEST(SessionRecord, AudioDisabledByTheDeviceRecordsTheVideoAlone) {
  mykestrix::test::TempDir dir{"kxmirror-test"};
  std::string file = dir.file("video.mkv");
  session_run run = run_session("audio=disabled", {"--no-window", "--time-limit=2", "-r", file});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(has(run, "WARN: Audio stream recording disabled")) << run.output;
  auto p = probe(file);
  ASSERT_TRUE(p.ok) << p.errors;
  EXPECT_EQ(p.json["streams"].size(), 1u);
}

struct ending_case {
  const char* name;
  const char* mode;
  std::vector<std::string> args;
  int exit_code;
  std::vector<std::string> lines;
};

class SessionAudio : public ::testing::TestWithParam<ending_case> {};

TEST_P(SessionAudio, LogsAndEnds) {
  const ending_case& c = GetParam();
  session_run run = run_session(c.mode, c.args);
  EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
  for (const std::string& line : c.lines) {
    EXPECT_TRUE(has(run, line)) << "missing \"" << line << "\" in\n" << run.output;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionAudio,
    ::testing::Values(
        ending_case{"RequiredAudioThatIsDisabledEndsWithOne",
                    "audio=disabled",
                    {"--no-window", "--require-audio", "--time-limit=5"},
                    1,
                    {"ERROR: Demuxer error"}},
        ending_case{"AudioConfigurationErrorEndsWithOne",
                    "audio=config-error",
                    {"--no-window", "--time-limit=5"},
                    1,
                    {"ERROR: Demuxer 'audio': stream configuration error on the device", "ERROR: Demuxer error"}},
        ending_case{"AGapInTheAudioIsADiscontinuity",
                    "audio-gap=150",
                    {"--no-window", "--time-limit=2"},
                    0,
                    {"VERBOSE: [Audio] Discontinuity detected: ", "INFO: Time limit reached"}},
        ending_case{"DelayedVideoIsShown",
                    "normal",
                    {"--video-buffer=200", "--time-limit=2"},
                    0,
                    {"INFO: Texture: 320x240", "INFO: Time limit reached", "DEBUG: Buffering thread ended"}}),
    [](const auto& test) { return std::string(test.param.name); });

double amplitude_at(const std::vector<float>& mono, std::size_t from, std::size_t n, double hz) {
  double coeff = 2 * std::cos(2 * M_PI * hz / 48000);
  double s1 = 0, s2 = 0;
  for (std::size_t i = from; i < from + n; ++i) {
    double s = mono[i] + coeff * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return 2 * std::sqrt(std::max(s1 * s1 + s2 * s2 - coeff * s1 * s2, 0.0)) / static_cast<double>(n);
}

// The device's tone, through Opus, the decoder and the regulator, onto SDL's disk driver.
TEST(SessionSound, TheDevicesToneIsPlayed) {
  mykestrix::test::TempDir dir{"kxmirror-test"};
  std::string capture = dir.file("played.raw");
  session_run run = run_session("tone=1000", {"--no-window", "--time-limit=2"},
                                {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + capture});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  std::ifstream in(capture, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> left(bytes.size() / 8);
  for (std::size_t i = 0; i < left.size(); ++i) {
    std::memcpy(&left[i], bytes.data() + 8 * i, sizeof(float));
  }
  auto first = std::find_if(left.begin(), left.end(), [](float v) { return std::fabs(v) > 1e-3f; });
  ASSERT_NE(first, left.end()) << "only silence was played\n" << run.output;
  auto from = static_cast<std::size_t>(first - left.begin()) + 4800;
  ASSERT_GT(left.size(), from + 9600) << "less than 300 ms of sound";
  EXPECT_NEAR(amplitude_at(left, from, 9600, 1000), 0.25, 0.025) << run.output;
}

}  // namespace
