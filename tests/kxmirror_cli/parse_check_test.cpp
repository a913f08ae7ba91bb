// The checks and derived settings that run after scanning.

#include <gtest/gtest.h>

#include <algorithm>

#include "support/parse.h"

namespace kxmirror {
namespace {

using testing::parse;

bool contains(const std::vector<std::string>& lines, const std::string& text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

struct refused_case {
  std::vector<std::string> args;
  const char* message;
};

TEST(ParseCheck, ContradictoryCombinationsAreRefusedWithTheirMessage) {
  const char* selectors =
      "At most one device selector option may be passed, among:\n"
      "  --serial (-s)\n"
      "  --select-usb (-d)\n"
      "  --select-tcpip (-e)\n"
      "  --tcpip=<addr> (with an argument)";
  const char* flex_needs_new_display = "-x/--flex-display can only be applied to displays created with --new-display";
  const refused_case cases[] = {
      {{"--tcpip", "192.168.1.1:5555"}, "Unexpected additional argument: 192.168.1.1:5555"},
      {{"extra", "-f", "more"}, "Unexpected additional argument: extra"},
      {{"--", "-f"}, "Unexpected additional argument: -f"},
      {{"-s", "abc", "-d"}, selectors},
      {{"-d", "-e"}, selectors},
      {{"--tcpip=10.0.0.1", "-s", "abc"}, selectors},
      {{"--no-video", "--no-audio", "--no-control"}, "No video, no audio, no control, no OTG: nothing to do"},
      {{"--no-window", "--no-audio-playback", "-n"}, "No video, no audio, no control, no OTG: nothing to do"},
      {{"-h", "--no-video", "--no-audio", "--no-control"}, "No video, no audio, no control, no OTG: nothing to do"},
      {{"--mouse=sdk", "--no-video-playback"}, "SDK mouse mode requires video playback. Try --mouse=uhid."},
      {{"--new-display", "--video-source=camera"}, "--new-display is only available with --video-source=display"},
      {{"--new-display", "--no-video"}, "--new-display is incompatible with --no-video"},
      {{"--otg", "-n"}, "--no-control is not allowed in OTG mode"},
      // OTG passes the nothing-to-do check, then needs control.
      {{"--no-video", "--no-audio", "--no-control", "--otg"}, "--no-control is not allowed in OTG mode"},
      {{"--otg", "--keyboard=sdk"}, "In OTG mode, --keyboard only supports aoa or disabled."},
      {{"--otg", "--mouse=uhid"}, "In OTG mode, --mouse only supports aoa or disabled."},
      {{"--otg", "--gamepad=uhid"}, "In OTG mode, --gamepad only supports aoa or disabled."},
      {{"--otg", "--keyboard=disabled", "--mouse=disabled"}, "Cannot not disable all inputs in OTG mode."},
      {{"--otg", "--prefer-text"}, "--prefer-text is specific to --keyboard=sdk"},
      {{"--keyboard=uhid", "--raw-key-events"}, "--raw-key-events is specific to --keyboard=sdk"},
      {{"-K", "--no-key-repeat"}, "--no-key-repeat is specific to --keyboard=sdk"},
      {{"--mouse=uhid", "--no-mouse-hover"}, "--no-mouse-over is specific to --mouse=sdk"},
      {{"--video-source=camera", "--display-id=1"}, "--display-id is only available with --video-source=display"},
      {{"--video-source=camera", "--display-ime-policy=local"},
       "--display-ime-policy is only available with --video-source=display"},
      {{"--video-source=camera", "--camera-id=0", "--camera-facing=front"},
       "Cannot specify both --camera-id and --camera-facing"},
      {{"--video-source=camera", "--camera-size=640x480", "-m", "1024"},
       "Cannot specify both --camera-size and -m/--max-size"},
      {{"--video-source=camera", "--camera-size=640x480", "--camera-ar=4:3"},
       "Cannot specify both --camera-size and --camera-ar"},
      {{"--video-source=camera", "--camera-high-speed"}, "--camera-high-speed requires an explicit --camera-fps value"},
      {{"--video-source=camera", "-x"}, flex_needs_new_display},
      {{"--camera-fps=30"}, "Camera options are only available with --video-source=camera"},
      {{"--camera-facing=front"}, "Camera options are only available with --video-source=camera"},
      {{"--display-id=1", "--new-display"}, "Cannot specify both --display-id and --new-display"},
      {{"--display-id=1", "-x"}, flex_needs_new_display},
      {{"-x"}, flex_needs_new_display},
      {{"-x", "--new-display", "-n"}, "-n/--no-control is not compatible with -x/--flex-display"},
      {{"-x", "--new-display", "--crop=10:10:0:0"}, "--crop is not compatible with -x/--flex-display"},
      {{"-x", "--new-display", "--window-width=100"},
       "--window-width and --window-height are disabled when using -x/--flex-display; configure the display "
       "size with --new-display=WxH instead"},
      {{"--display-ime-policy=hide"}, "--display-ime-policy is only supported on a secondary display"},
      {{"--no-audio", "--audio-dup"}, "--audio-dup not supported if audio is disabled"},
      {{"--audio-dup", "--audio-source=mic"}, "--audio-dup is specific to --audio-source=playback"},
      {{"-r", "file"}, "No format specified for \"file\" (try with --record-format=mkv)"},
      {{"-r", "file.MP4"}, "No format specified for \"file.MP4\" (try with --record-format=mkv)"},
      {{"-r", "file.avi"}, "No format specified for \"file.avi\" (try with --record-format=mkv)"},
      {{"--record-format=mp4"}, "Record format specified without recording"},
      {{"-r", "a.mp4", "--no-video", "--no-audio"}, "Video and audio disabled, nothing to record"},
      {{"-r", "a.mp4", "--record-orientation=flip90"},
       "Record orientation only supports rotation, not flipping: flip90"},
      {{"-r", "a.opus"}, "Audio container does not support video stream"},
      {{"-r", "a.m4a"}, "Audio container does not support video stream"},
      {{"-r", "a.opus", "--no-video", "--audio-codec=aac"},
       "Recording to OPUS file requires an OPUS audio stream (try with --audio-codec=opus)"},
      {{"-r", "a.aac", "--no-video"},
       "Recording to AAC file requires an AAC audio stream (try with --audio-codec=aac)"},
      {{"-r", "a.flac", "--no-video"},
       "Recording to FLAC file requires a FLAC audio stream (try with --audio-codec=flac)"},
      {{"-r", "a.wav", "--no-video"}, "Recording to WAV file requires a RAW audio stream (try with --audio-codec=raw)"},
      {{"-r", "a.mp4", "--audio-codec=raw"}, "Recording to MP4 container does not support RAW audio"},
      // The format checks use the audio codec even with audio off.
      {{"-r", "a.mp4", "--audio-codec=raw", "--no-audio"}, "Recording to MP4 container does not support RAW audio"},
      {{"-n", "-S"}, "Cannot request to turn screen off if control is disabled"},
      {{"-n", "-w"}, "Cannot request to stay awake if control is disabled"},
      {{"-n", "-t"}, "Cannot request to show touches if control is disabled"},
      {{"-n", "--power-off-on-close"}, "Cannot request power off on close if control is disabled"},
      {{"-n", "--start-app=org.example"}, "Cannot start an Android app if control is disabled"},
      {{"-n", "--keep-active"}, "Cannot keep device active if control is disabled"},
      {{"--otg", "-r", "a.mp4"}, "OTG mode: cannot record"},
      {{"--otg", "-S"}, "OTG mode: could not turn screen off"},
      {{"--otg", "-w"}, "OTG mode: could not stay awake"},
      {{"--otg", "-t"}, "OTG mode: could not request to show touches"},
      {{"--otg", "--power-off-on-close"}, "OTG mode: could not request power off on close"},
      {{"--otg", "--display-id=2"}, "OTG mode: could not select display"},
  };
  for (const auto& c : cases) {
    auto outcome = parse(c.args);
    EXPECT_FALSE(outcome.ok) << testing::joined(c.args);
    ASSERT_FALSE(outcome.errors.empty()) << testing::joined(c.args);
    EXPECT_EQ(outcome.errors.back(), c.message) << testing::joined(c.args);
    EXPECT_FALSE(outcome.args.help && outcome.ok);
  }
}

TEST(ParseCheck, AoaInputOutsideOtgLogsBothLinesAndFails) {
  for (const char* arg : {"--keyboard=aoa", "--mouse=aoa"}) {
    auto outcome = parse({arg});
    EXPECT_FALSE(outcome.ok) << arg;
    ASSERT_EQ(outcome.errors.size(), 2u) << arg;
    EXPECT_EQ(outcome.errors[0],
              "On Windows, it is not possible to open a USB device already open by another process (like adb).");
    EXPECT_EQ(outcome.errors[1], "Therefore, --keyboard=aoa and --mouse=aoa may only work in OTGmode (--otg).");
  }
  auto gamepad = parse({"--gamepad=aoa"});
  EXPECT_TRUE(gamepad.ok);
  EXPECT_EQ(gamepad.args.opts.gamepad_input_mode, VL_GAMEPAD_INPUT_MODE_AOA);
}

struct accepted_case {
  std::vector<std::string> args;
  std::function<bool(const vl_options&)> check;
  const char* info;  // a line that must be logged, or nullptr
};

TEST(ParseCheck, DerivedSettings) {
  const accepted_case cases[] = {
      {{"--tcpip", "-s", "abc"}, [](const vl_options& o) { return o.tcpip && !o.tcpip_dst; }, nullptr},
      {{"--tcpip", "-d"}, [](const vl_options& o) { return o.tcpip && o.select_usb; }, nullptr},
      {{"--tcpip=10.0.0.1:5555"},
       [](const vl_options& o) { return std::string(o.tcpip_dst) == "10.0.0.1:5555"; },
       nullptr},
      {{"--no-video"},
       [](const vl_options& o) { return !o.video && o.audio && o.require_audio && !o.power_on && !o.video_playback; },
       nullptr},
      {{"--no-window"},
       [](const vl_options& o) { return !o.video_playback && !o.video; },
       "No video playback, no recording, no V4L2 sink: video disabled"},
      {{"--no-window", "-r", "a.mkv"}, [](const vl_options& o) { return !o.video_playback && o.video; }, nullptr},
      {{"--no-audio-playback"},
       [](const vl_options& o) { return !o.audio; },
       "No audio playback, no recording: audio disabled"},
      {{"-N", "-r", "a.mkv"},
       [](const vl_options& o) { return o.video && o.audio && !o.video_playback && !o.audio_playback; },
       nullptr},
      {{"--audio-codec=flac"},
       [](const vl_options& o) { return o.audio_buffer == 120000; },
       "FLAC audio: audio buffer increased to 120 ms (use --audio-buffer to set a custom value)"},
      {{"--audio-codec=flac", "--audio-buffer=50"},
       [](const vl_options& o) { return o.audio_buffer == 50000; },
       nullptr},
      {{"--no-video-playback"},
       [](const vl_options& o) { return o.mouse_input_mode == VL_MOUSE_INPUT_MODE_DISABLED; },
       "No video mirroring, SDK mouse disabled"},
      {{"--otg"},
       [](const vl_options& o) {
         return o.keyboard_input_mode == VL_KEYBOARD_INPUT_MODE_AOA && o.mouse_input_mode == VL_MOUSE_INPUT_MODE_AOA &&
                o.gamepad_input_mode == VL_GAMEPAD_INPUT_MODE_DISABLED;
       },
       nullptr},
      {{"--otg", "-KMG"},
       [](const vl_options& o) {
         return o.keyboard_input_mode == VL_KEYBOARD_INPUT_MODE_AOA && o.mouse_input_mode == VL_MOUSE_INPUT_MODE_AOA &&
                o.gamepad_input_mode == VL_GAMEPAD_INPUT_MODE_AOA;
       },
       nullptr},
      {{"--mouse=uhid"},
       [](const vl_options& o) {
         return o.mouse_bindings.pri.right_click == VL_MOUSE_BINDING_CLICK &&
                o.mouse_bindings.sec.right_click == VL_MOUSE_BINDING_BACK &&
                o.mouse_bindings.sec.click5 == VL_MOUSE_BINDING_EXPAND_NOTIFICATION_PANEL;
       },
       nullptr},
      {{"--mouse=uhid", "--mouse-bind=++++"},
       [](const vl_options& o) { return o.mouse_bindings.sec.right_click == VL_MOUSE_BINDING_CLICK; },
       nullptr},
      {{"-x", "--new-display=1920x1080"},
       [](const vl_options& o) { return o.render_fit == VL_RENDER_FIT_UNSCALED && !o.window_aspect_ratio_lock; },
       nullptr},
      {{"--new-display", "--display-ime-policy=local"},
       [](const vl_options& o) { return o.display_ime_policy == VL_DISPLAY_IME_POLICY_LOCAL; },
       nullptr},
      {{"--tunnel-port=1234"},
       [](const vl_options& o) { return o.force_adb_forward; },
       "Tunnel host/port is set, --force-adb-forward automatically enabled."},
      {{"--video-source=camera"},
       [](const vl_options& o) {
         return o.audio_source == VL_AUDIO_SOURCE_MIC && o.keyboard_input_mode == VL_KEYBOARD_INPUT_MODE_DISABLED &&
                o.mouse_input_mode == VL_MOUSE_INPUT_MODE_DISABLED;
       },
       "Camera video source: microphone audio source selected"},
      {{"--audio-dup"},
       [](const vl_options& o) { return o.audio_source == VL_AUDIO_SOURCE_PLAYBACK; },
       "Audio duplication enabled: audio source switched to \"playback\""},
      {{"-r", "a.mkv"}, [](const vl_options& o) { return o.record_format == VL_RECORD_FORMAT_MKV; }, nullptr},
      {{"-r", "dir.v1/a.b.mp4"}, [](const vl_options& o) { return o.record_format == VL_RECORD_FORMAT_MP4; }, nullptr},
      {{"-r", "a.opus", "--no-video"},
       [](const vl_options& o) { return o.record_format == VL_RECORD_FORMAT_OPUS; },
       nullptr},
      {{"-r", "a.wav", "--no-video", "--audio-codec=raw"},
       [](const vl_options& o) { return o.record_format == VL_RECORD_FORMAT_WAV; },
       nullptr},
      {{"-r", "a.mp4", "--record-orientation=270"},
       [](const vl_options& o) { return o.record_orientation == VL_ORIENTATION_270; },
       nullptr},
      {{"--print-fps", "--no-video-playback"},
       [](const vl_options& o) { return !o.start_fps_counter; },
       "--print-fps has no effect without video playback"},
      {{"--audio-codec=flac", "--audio-bit-rate=1K"},
       [](const vl_options&) { return true; },
       "--audio-bit-rate is ignored for FLAC audio codec"},
      {{"--audio-codec=raw", "--audio-encoder=x"},
       [](const vl_options&) { return true; },
       "--audio-encoder is ignored for raw audio codec"},
      {{"--audio-codec=raw", "--audio-codec-options=a=1"},
       [](const vl_options&) { return true; },
       "--audio-codec-options is ignored for raw audio codec"},
      {{"--audio-codec=raw", "--audio-bit-rate=2K"},
       [](const vl_options&) { return true; },
       "--audio-bit-rate is ignored for raw audio codec"},
      {{"-h", "-v"}, [](const vl_options&) { return true; }, nullptr},
  };
  for (const auto& c : cases) {
    auto outcome = parse(c.args);
    ASSERT_TRUE(outcome.ok) << testing::joined(c.args) << ": " << testing::joined(outcome.errors);
    EXPECT_TRUE(c.check(outcome.args.opts)) << testing::joined(c.args);
    if (c.info) {
      EXPECT_TRUE(contains(outcome.texts, c.info)) << testing::joined(c.args) << " should log " << c.info;
    }
  }
}

TEST(ParseCheck, ArgumentListsOfTheDesktopApplicationAreAccepted) {
  auto minimal = parse({"-s", "R1", "-m", "1920", "-b", "8M", "--max-fps", "60", "-w"});
  ASSERT_TRUE(minimal.ok) << testing::joined(minimal.errors) << minimal.scanner_stderr;
  const vl_options& m = minimal.args.opts;
  EXPECT_STREQ(m.serial, "R1");
  EXPECT_EQ(m.max_size, 1920);
  EXPECT_EQ(m.video_bit_rate, 8000000u);
  EXPECT_STREQ(m.max_fps, "60");
  EXPECT_TRUE(m.stay_awake);

  // Separated values that look like options, and empty texts, are values.
  auto full = parse({"--tcpip=192.168.1.5:5555", "--window-x", "-100", "--window-title", "", "--display-orientation",
                     "270", "--display-orientation", "90", "--audio-bit-rate", "128K", "--new-display=1280x720",
                     "--keyboard", "uhid", "--time-limit", "30", "--push-target", "/sdcard/Movies/"});
  ASSERT_TRUE(full.ok) << testing::joined(full.errors) << full.scanner_stderr;
  const vl_options& f = full.args.opts;
  EXPECT_STREQ(f.tcpip_dst, "192.168.1.5:5555");
  EXPECT_EQ(f.window_x, -100);
  EXPECT_STREQ(f.window_title, "");
  EXPECT_EQ(f.display_orientation, VL_ORIENTATION_90);  // the later pair wins
  EXPECT_EQ(f.audio_bit_rate, 128000u);
  EXPECT_EQ(f.time_limit, VL_TICK_FROM_SEC(30));
  EXPECT_STREQ(f.push_target, "/sdcard/Movies/");
}

TEST(ParseCheck, HelpAndVersionFlagsAreSetOnlyByTheirOptions) {
  auto help = parse({"--help"});
  ASSERT_TRUE(help.ok);
  EXPECT_TRUE(help.args.help);
  EXPECT_FALSE(help.args.version);
  auto version = parse({"-v"});
  ASSERT_TRUE(version.ok);
  EXPECT_TRUE(version.args.version);
}

TEST(ParseCheck, PauseOnExitModes) {
  struct pause_case {
    std::vector<std::string> args;
    bool ok;
    vl_pause_on_exit mode;
  };
  // Tests run without a terminal of their own: the default is false.
  const pause_case cases[] = {
      {{}, true, VL_PAUSE_ON_EXIT_FALSE},
      {{"--pause-on-exit"}, true, VL_PAUSE_ON_EXIT_TRUE},
      {{"--pause-on-exit=if-error"}, true, VL_PAUSE_ON_EXIT_IF_ERROR},
      {{"--pause-on-exit=false"}, true, VL_PAUSE_ON_EXIT_FALSE},
      {{"--pause-on-exit=true", "--pause-on-exit=false"}, true, VL_PAUSE_ON_EXIT_FALSE},
      // The parse failed before reaching the option: the raw arguments still give it.
      {{"--unknown", "--pause-on-exit"}, false, VL_PAUSE_ON_EXIT_TRUE},
      {{"-m", "x", "--pause-on-exit=if-error"}, false, VL_PAUSE_ON_EXIT_IF_ERROR},
      {{"-m", "x", "--pause-on-exit=true"}, false, VL_PAUSE_ON_EXIT_TRUE},
      {{"-m", "x", "--pause-on-exit=false"}, false, VL_PAUSE_ON_EXIT_FALSE},
      // The last such argument decides, even when its value is unknown.
      {{"-m", "x", "--pause-on-exit", "--pause-on-exit=bad"}, false, VL_PAUSE_ON_EXIT_FALSE},
      {{"-m", "x", "--pause-on-exitx"}, false, VL_PAUSE_ON_EXIT_FALSE},
      {{"--pause-on-exit=maybe"}, false, VL_PAUSE_ON_EXIT_FALSE},
      // Set by the parser before a later failure: that mode stays.
      {{"--pause-on-exit=if-error", "-m", "x"}, false, VL_PAUSE_ON_EXIT_IF_ERROR},
      {{"--pause-on-exit", "--no-video", "--no-audio", "-n"}, false, VL_PAUSE_ON_EXIT_TRUE},
  };
  for (const auto& c : cases) {
    auto outcome = parse(c.args);
    EXPECT_EQ(outcome.ok, c.ok) << testing::joined(c.args);
    EXPECT_EQ(outcome.args.pause_on_exit, c.mode) << testing::joined(c.args);
  }
}

}  // namespace
}  // namespace kxmirror
