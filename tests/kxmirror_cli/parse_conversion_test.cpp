// Conversions of option arguments: what each accepted argument stores, and the exact message
// for each refused one.

#include <gtest/gtest.h>

#include <functional>

#include "support/parse.h"

namespace kxmirror {
namespace {

using testing::parse;

struct accepted_case {
  std::vector<std::string> args;
  std::function<bool(const vl_options&)> check;
  const char* what;
};

TEST(ParseConversion, AcceptedArgumentsStoreTheirValue) {
  const accepted_case cases[] = {
      {{"-b", "8M"}, [](const vl_options& o) { return o.video_bit_rate == 8000000; }, "8M"},
      {{"-b", "8m"}, [](const vl_options& o) { return o.video_bit_rate == 8000000; }, "8m"},
      {{"-b0x10K"}, [](const vl_options& o) { return o.video_bit_rate == 16000; }, "0x10K attached"},
      {{"--video-bit-rate=2147483647"}, [](const vl_options& o) { return o.video_bit_rate == 2147483647u; }, "max"},
      {{"--audio-bit-rate", "128K"}, [](const vl_options& o) { return o.audio_bit_rate == 128000; }, "audio"},
      {{"-m", "1024"}, [](const vl_options& o) { return o.max_size == 1024; }, "max size"},
      {{"--max-size=65535"}, [](const vl_options& o) { return o.max_size == 65535; }, "max size max"},
      {{"-p", "27200:27183"},
       [](const vl_options& o) { return o.port_range.first == 27183 && o.port_range.last == 27200; },
       "port swap"},
      {{"-p", "5000"},
       [](const vl_options& o) { return o.port_range.first == 5000 && o.port_range.last == 5000; },
       "one port"},
      {{"--port=1234:1240"},
       [](const vl_options& o) { return o.port_range.first == 1234 && o.port_range.last == 1240; },
       "range"},
      {{"--tunnel-port=0x10"}, [](const vl_options& o) { return o.tunnel_port == 16; }, "tunnel port"},
      {{"--tunnel-host=192.168.1.2"},
       [](const vl_options& o) { return o.tunnel_host == 0xC0A80102u && o.force_adb_forward; },
       "tunnel host"},
      {{"--window-x=auto"}, [](const vl_options& o) { return o.window_x == VL_WINDOW_POSITION_UNDEFINED; }, "auto"},
      {{"--window-y=-32767"}, [](const vl_options& o) { return o.window_y == -32767; }, "min position"},
      {{"--window-width=800", "--window-height=600"},
       [](const vl_options& o) { return o.window_width == 800 && o.window_height == 600; },
       "dimensions"},
      {{"--display-id=2147483647"}, [](const vl_options& o) { return o.display_id == 2147483647u; }, "display id"},
      {{"--video-buffer=3600000"}, [](const vl_options& o) { return o.video_buffer == 3600000000LL; }, "video buffer"},
      {{"--audio-buffer=50"}, [](const vl_options& o) { return o.audio_buffer == 50000; }, "audio buffer"},
      {{"--audio-output-buffer=1000"},
       [](const vl_options& o) { return o.audio_output_buffer == 1000000; },
       "output buffer"},
      {{"--time-limit=2147483647"},
       [](const vl_options& o) { return o.time_limit == 2147483647LL * 1000000; },
       "time limit"},
      {{"--screen-off-timeout=2147483"},
       [](const vl_options& o) { return o.screen_off_timeout == 2147483LL * 1000000; },
       "screen off"},
      {{"--min-size-alignment=16"}, [](const vl_options& o) { return o.min_size_alignment == 16; }, "alignment"},
      {{"--background-color=#abc"}, [](const vl_options& o) { return o.background_color == 0xAABBCC; }, "#abc"},
      {{"--background-color=abcdef"}, [](const vl_options& o) { return o.background_color == 0xABCDEF; }, "abcdef"},
      {{"--background-color=#F0a"}, [](const vl_options& o) { return o.background_color == 0xFF00AA; }, "mixed case"},
      {{"--mouse-bind=bhsn"},
       [](const vl_options& o) {
         const auto& b = o.mouse_bindings;
         return b.pri.right_click == VL_MOUSE_BINDING_BACK && b.pri.middle_click == VL_MOUSE_BINDING_HOME &&
                b.pri.click4 == VL_MOUSE_BINDING_APP_SWITCH &&
                b.pri.click5 == VL_MOUSE_BINDING_EXPAND_NOTIFICATION_PANEL &&
                b.sec.right_click == VL_MOUSE_BINDING_BACK &&
                b.sec.click5 == VL_MOUSE_BINDING_EXPAND_NOTIFICATION_PANEL;
       },
       "bhsn both sets"},
      {{"--mouse-bind=bhsn:+-++"},
       [](const vl_options& o) {
         const auto& b = o.mouse_bindings;
         return b.pri.right_click == VL_MOUSE_BINDING_BACK && b.sec.right_click == VL_MOUSE_BINDING_CLICK &&
                b.sec.middle_click == VL_MOUSE_BINDING_DISABLED && b.sec.click5 == VL_MOUSE_BINDING_CLICK;
       },
       "two sets"},
      {{"--shortcut-mod=lctrl,rsuper"}, [](const vl_options& o) { return o.shortcut_mods == 33; }, "mods"},
      {{"--shortcut-mod=lalt,ralt,lsuper"},
       [](const vl_options& o) { return o.shortcut_mods == 4 + 8 + 16; },
       "three mods"},
      {{"--capture-orientation=@"},
       [](const vl_options& o) {
         return o.capture_orientation_lock == VL_ORIENTATION_LOCKED_INITIAL &&
                o.capture_orientation == VL_ORIENTATION_0;
       },
       "@"},
      {{"--capture-orientation=@90"},
       [](const vl_options& o) {
         return o.capture_orientation_lock == VL_ORIENTATION_LOCKED_VALUE && o.capture_orientation == VL_ORIENTATION_90;
       },
       "@90"},
      {{"--capture-orientation=flip90"},
       [](const vl_options& o) {
         return o.capture_orientation_lock == VL_ORIENTATION_UNLOCKED &&
                o.capture_orientation == VL_ORIENTATION_FLIP_90;
       },
       "flip90"},
      {{"--capture-orientation=90", "--capture-orientation=@"},
       [](const vl_options& o) {
         return o.capture_orientation_lock == VL_ORIENTATION_LOCKED_INITIAL &&
                o.capture_orientation == VL_ORIENTATION_90;
       },
       "@ keeps the value"},
      {{"--orientation=270"},
       [](const vl_options& o) {
         return o.display_orientation == VL_ORIENTATION_270 && o.record_orientation == VL_ORIENTATION_270;
       },
       "orientation"},
      {{"--display-orientation=flip180"},
       [](const vl_options& o) { return o.display_orientation == VL_ORIENTATION_FLIP_180; },
       "display orientation"},
      {{"--camera-facing=", "--video-source=camera"},
       [](const vl_options& o) { return o.camera_facing == VL_CAMERA_FACING_ANY; },
       "empty facing"},
      {{"--camera-facing=back", "--video-source=camera"},
       [](const vl_options& o) { return o.camera_facing == VL_CAMERA_FACING_BACK; },
       "back"},
      {{"-V", "debug"}, [](const vl_options& o) { return o.log_level == VL_LOG_LEVEL_DEBUG; }, "verbosity"},
      {{"--video-codec=av1"}, [](const vl_options& o) { return o.video_codec == VL_CODEC_AV1; }, "av1"},
      {{"--audio-codec=aac"}, [](const vl_options& o) { return o.audio_codec == VL_CODEC_AAC; }, "aac"},
      {{"--audio-source=voice-performance"},
       [](const vl_options& o) { return o.audio_source == VL_AUDIO_SOURCE_VOICE_PERFORMANCE; },
       "audio source"},
      {{"--record-format=mkv", "-r", "out"},
       [](const vl_options& o) { return o.record_format == VL_RECORD_FORMAT_MKV; },
       "record format"},
      {{"--render-fit=stretched"},
       [](const vl_options& o) { return o.render_fit == VL_RENDER_FIT_STRETCHED; },
       "render fit"},
      {{"--keyboard=uhid", "--mouse=uhid", "--gamepad=uhid"},
       [](const vl_options& o) {
         return o.keyboard_input_mode == VL_KEYBOARD_INPUT_MODE_UHID &&
                o.mouse_input_mode == VL_MOUSE_INPUT_MODE_UHID && o.gamepad_input_mode == VL_GAMEPAD_INPUT_MODE_UHID;
       },
       "uhid"},
      {{"-KMG"},
       [](const vl_options& o) {
         return o.keyboard_input_mode == VL_KEYBOARD_INPUT_MODE_UHID &&
                o.mouse_input_mode == VL_MOUSE_INPUT_MODE_UHID && o.gamepad_input_mode == VL_GAMEPAD_INPUT_MODE_UHID;
       },
       "-KMG resolves to uhid"},
      {{"--new-display"},
       [](const vl_options& o) { return o.new_display && std::string(o.new_display).empty(); },
       "new display"},
      {{"--new-display="},
       [](const vl_options& o) { return o.new_display && std::string(o.new_display).empty(); },
       "new display ="},
      {{"--new-display=1920x1080/420"},
       [](const vl_options& o) { return std::string(o.new_display) == "1920x1080/420"; },
       "new display value"},
      {{"--tcpip"}, [](const vl_options& o) { return o.tcpip && !o.tcpip_dst; }, "tcpip"},
      {{"--tcpip=+192.168.1.1:5555"},
       [](const vl_options& o) { return o.tcpip && std::string(o.tcpip_dst) == "+192.168.1.1:5555"; },
       "tcpip addr"},
      {{"--list-displays", "--list-apps"},
       [](const vl_options& o) { return o.list == (VL_OPTION_LIST_DISPLAYS | VL_OPTION_LIST_APPS); },
       "lists"},
      {{"--crop=100:200:0:0", "--start-app=+?firefox", "--push-target=/sdcard/"},
       [](const vl_options& o) {
         return std::string(o.crop) == "100:200:0:0" && std::string(o.start_app) == "+?firefox" &&
                std::string(o.push_target) == "/sdcard/";
       },
       "texts as given"},
      {{"--prefer-text"},
       [](const vl_options& o) { return o.key_inject_mode == VL_KEY_INJECT_MODE_TEXT; },
       "prefer text"},
      {{"--raw-key-events"}, [](const vl_options& o) { return o.key_inject_mode == VL_KEY_INJECT_MODE_RAW; }, "raw"},
      {{"-s", "abc", "-fStw"},
       [](const vl_options& o) {
         return std::string(o.serial) == "abc" && o.fullscreen && o.turn_screen_off && o.show_touches && o.stay_awake;
       },
       "grouped short letters"},
  };
  for (const auto& c : cases) {
    auto outcome = parse(c.args);
    EXPECT_TRUE(outcome.ok) << c.what << ": " << testing::joined(outcome.errors) << outcome.scanner_stderr;
    EXPECT_TRUE(c.check(outcome.args.opts)) << c.what;
    EXPECT_TRUE(outcome.errors.empty()) << c.what;
  }
}

// Each switch turns its own field away from its default, and each text option keeps its
// argument as given; the extra arguments satisfy the checks a switch needs to pass.
TEST(ParseConversion, EachSwitchAndTextOptionSetsItsOwnField) {
  struct switch_case {
    std::vector<std::string> args;
    bool vl_options::*field;
    bool value;
  };
  const std::vector<std::string> camera = {"--video-source=camera"};
  const auto with = [](std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  const switch_case switches[] = {
      {{"--select-usb"}, &vl_options::select_usb, true},
      {{"--select-tcpip"}, &vl_options::select_tcpip, true},
      {{"--fullscreen"}, &vl_options::fullscreen, true},
      {{"--no-control"}, &vl_options::control, false},
      {{"--turn-screen-off"}, &vl_options::turn_screen_off, true},
      {{"--show-touches"}, &vl_options::show_touches, true},
      {{"--always-on-top"}, &vl_options::always_on_top, true},
      {{"--stay-awake"}, &vl_options::stay_awake, true},
      {{"--window-borderless"}, &vl_options::window_borderless, true},
      {{"--no-mipmaps"}, &vl_options::mipmaps, false},
      {{"--no-key-repeat"}, &vl_options::forward_key_repeat, false},
      {{"--force-adb-forward"}, &vl_options::force_adb_forward, true},
      {{"--disable-screensaver"}, &vl_options::disable_screensaver, true},
      {{"--legacy-paste"}, &vl_options::legacy_paste, true},
      {{"--power-off-on-close"}, &vl_options::power_off_on_close, true},
      {{"--no-clipboard-autosync"}, &vl_options::clipboard_autosync, false},
      {{"--no-downsize-on-error"}, &vl_options::downsize_on_error, false},
      {{"--no-video"}, &vl_options::video, false},
      {{"--no-audio"}, &vl_options::audio, false},
      {{"--no-cleanup"}, &vl_options::cleanup, false},
      {{"--no-power-on"}, &vl_options::power_on, false},
      {{"--print-fps"}, &vl_options::start_fps_counter, true},
      {{"--otg"}, &vl_options::otg, true},
      {{"--no-video-playback"}, &vl_options::video_playback, false},
      {{"--no-audio-playback"}, &vl_options::audio_playback, false},
      {{"--no-playback"}, &vl_options::video_playback, false},
      {{"--no-playback"}, &vl_options::audio_playback, false},
      {{"--kill-adb-on-close"}, &vl_options::kill_adb_on_close, true},
      {with({"--camera-high-speed", "--camera-fps=120"}, camera), &vl_options::camera_high_speed, true},
      {with({"--camera-torch"}, camera), &vl_options::camera_torch, true},
      {{"--require-audio"}, &vl_options::require_audio, true},
      {{"--no-window"}, &vl_options::window, false},
      {{"--no-mouse-hover"}, &vl_options::mouse_hover, false},
      {{"--audio-dup"}, &vl_options::audio_dup, true},
      {{"--new-display", "--no-vd-destroy-content"}, &vl_options::vd_destroy_content, false},
      {{"--new-display", "--no-vd-system-decorations"}, &vl_options::vd_system_decorations, false},
      {{"--keep-active"}, &vl_options::keep_active, true},
      {{"--no-window-aspect-ratio-lock"}, &vl_options::window_aspect_ratio_lock, false},
      {{"--new-display", "--flex-display"}, &vl_options::flex_display, true},
  };
  const vl_options defaults = parse({}).args.opts;
  for (const auto& c : switches) {
    SCOPED_TRACE(testing::joined(c.args));
    auto outcome = parse(c.args);
    ASSERT_TRUE(outcome.ok) << testing::joined(outcome.errors) << outcome.scanner_stderr;
    EXPECT_EQ(defaults.*c.field, !c.value);
    EXPECT_EQ(outcome.args.opts.*c.field, c.value);
  }

  struct text_case {
    std::vector<std::string> args;
    const char* vl_options::*field;
    const char* text;
  };
  const text_case texts[] = {
      {{"--crop=1:2:3:4"}, &vl_options::crop, "1:2:3:4"},
      {{"--max-fps=30"}, &vl_options::max_fps, "30"},
      {{"--angle=12.5"}, &vl_options::angle, "12.5"},
      {{"--record=out.mp4"}, &vl_options::record_filename, "out.mp4"},
      {{"--serial=abc"}, &vl_options::serial, "abc"},
      {{"--window-title=My phone"}, &vl_options::window_title, "My phone"},
      {{"--push-target=/sdcard/x/"}, &vl_options::push_target, "/sdcard/x/"},
      {{"--render-driver=opengl"}, &vl_options::render_driver, "opengl"},
      {{"--video-codec-options=profile=1"}, &vl_options::video_codec_options, "profile=1"},
      {{"--audio-codec-options=bitrate=1"}, &vl_options::audio_codec_options, "bitrate=1"},
      {{"--video-encoder=OMX.x"}, &vl_options::video_encoder, "OMX.x"},
      {{"--audio-encoder=c2.y"}, &vl_options::audio_encoder, "c2.y"},
      {with({"--camera-id=1"}, camera), &vl_options::camera_id, "1"},
      {with({"--camera-size=640x480"}, camera), &vl_options::camera_size, "640x480"},
      {with({"--camera-ar=4:3"}, camera), &vl_options::camera_ar, "4:3"},
      {with({"--camera-zoom=2.5"}, camera), &vl_options::camera_zoom, "2.5"},
      {{"--start-app=org.example"}, &vl_options::start_app, "org.example"},
  };
  for (const auto& c : texts) {
    SCOPED_TRACE(testing::joined(c.args));
    auto outcome = parse(c.args);
    ASSERT_TRUE(outcome.ok) << testing::joined(outcome.errors) << outcome.scanner_stderr;
    EXPECT_EQ(defaults.*c.field, nullptr);
    ASSERT_NE(outcome.args.opts.*c.field, nullptr);
    EXPECT_STREQ(outcome.args.opts.*c.field, c.text);
  }

  EXPECT_TRUE(parse({"--help"}).args.help);
  EXPECT_TRUE(parse({"--version"}).args.version);
  const std::pair<const char*, unsigned> lists[] = {
      {"--list-encoders", VL_OPTION_LIST_ENCODERS}, {"--list-displays", VL_OPTION_LIST_DISPLAYS},
      {"--list-cameras", VL_OPTION_LIST_CAMERAS},   {"--list-camera-sizes", VL_OPTION_LIST_CAMERA_SIZES},
      {"--list-apps", VL_OPTION_LIST_APPS},
  };
  for (const auto& [option, bit] : lists) {
    auto outcome = parse({option});
    ASSERT_TRUE(outcome.ok) << option << ": " << testing::joined(outcome.errors);
    EXPECT_EQ(outcome.args.opts.list, bit) << option;
  }
}

struct refused_case {
  std::vector<std::string> args;
  const char* message;
};

TEST(ParseConversion, RefusedArgumentsLogTheirMessage) {
  const refused_case cases[] = {
      {{"-b", "2148M"}, "Could not parse bit-rate: 2148M"},
      {{"-b", "8G"}, "Could not parse bit-rate: 8G"},
      {{"-b", "M"}, "Could not parse bit-rate: M"},
      {{"-b", "-1"}, "Could not parse bit-rate: value (-1) out-of-range (0; 2147483647)"},
      {{"--audio-bit-rate=2147483648"}, "Could not parse bit-rate: 2147483648"},
      {{"-m", "65536"}, "Could not parse max size: value (65536) out-of-range (0; 65535)"},
      {{"-m", "-5"}, "Could not parse max size: value (-5) out-of-range (0; 65535)"},
      {{"-m", "12x"}, "Could not parse max size: 12x"},
      {{"-p", "1:2:3"}, "Could not parse port: 1:2:3"},
      {{"-p", "1:"}, "Could not parse port: 1:"},
      {{"-p", "70000"}, "Could not parse port: value (70000) out-of-range (0; 65535)"},
      {{"-p", "1:70000"}, "Could not parse port: value (70000) out-of-range (0; 65535)"},
      {{"--tunnel-port=65536"}, "Could not parse port: value (65536) out-of-range (0; 65535)"},
      {{"--tunnel-host=300.1.1.1"}, "Invalid IPv4 address: 300.1.1.1"},
      {{"--tunnel-host=localhost"}, "Invalid IPv4 address: localhost"},
      {{"--window-x=-32768"}, "Could not parse window position: value (-32768) out-of-range (-32767; 32767)"},
      {{"--window-y=32768"}, "Could not parse window position: value (32768) out-of-range (-32767; 32767)"},
      {{"--window-x=left"}, "Could not parse window position: left"},
      {{"--window-width=65536"}, "Could not parse window dimension: value (65536) out-of-range (0; 65535)"},
      {{"--display-id=-1"}, "Could not parse display id: value (-1) out-of-range (0; 2147483647)"},
      {{"--video-buffer=3600001"}, "Could not parse buffering time: value (3600001) out-of-range (0; 3600000)"},
      {{"--audio-buffer=x"}, "Could not parse buffering time: x"},
      {{"--audio-output-buffer=1001"}, "Could not parse audio output buffer: value (1001) out-of-range (0; 1000)"},
      {{"--time-limit=-1"}, "Could not parse time limit: value (-1) out-of-range (0; 2147483647)"},
      {{"--screen-off-timeout=2147484"},
       "Could not parse screen off timeout: value (2147484) out-of-range (0; 2147483)"},
      {{"--camera-fps=65536"}, "Could not parse camera fps: value (65536) out-of-range (0; 65535)"},
      {{"--min-size-alignment=12"}, "The minimum size alignment (12) must be a power-of-2"},
      {{"--min-size-alignment=32"}, "Could not parse min size alignment: value (32) out-of-range (1; 16)"},
      {{"--min-size-alignment=0"}, "Could not parse min size alignment: value (0) out-of-range (1; 16)"},
      {{"-V", "trace"}, "Could not parse log level: trace"},
      {{"-V", "INFO"}, "Could not parse log level: INFO"},
      {{"--video-codec=vp9"}, "Unsupported video codec: vp9 (expected h264, h265 or av1)"},
      {{"--audio-codec=mp3"}, "Unsupported audio codec: mp3 (expected opus, aac, flac or raw)"},
      {{"--video-source=screen"}, "Unsupported video source: screen (expected display or camera)"},
      {{"--audio-source=speaker"},
       "Unsupported audio source: speaker (expected output, mic, playback, mic-unprocessed, mic-camcorder, "
       "mic-voice-recognition, mic-voice-communication, voice-call, voice-call-uplink, voice-call-downlink, "
       "voice-performance)"},
      {{"--record-format=avi"}, "Unsupported record format: avi (expected mp4, mkv, m4a, mka, opus, aac, flac or wav)"},
      {{"--keyboard=hid"}, "Unsupported keyboard: hid (expected disabled, sdk, uhid or aoa)"},
      {{"--mouse=x"}, "Unsupported mouse: x (expected disabled, sdk, uhid or aoa)"},
      {{"--gamepad=sdk"}, "Unsupported gamepad: sdk (expected disabled or aoa)"},
      {{"--camera-facing=side"}, "Unsupported camera facing: side (expected front, back or external)"},
      {{"--display-ime-policy=show"}, "Unsupported display IME policy: show (expected local, fallback or hide)"},
      {{"--render-fit=fill"}, "Unsupported render-fit: fill (expected letterbox, stretched or unscaled)"},
      {{"--pause-on-exit=maybe"}, "Unsupported pause on exit mode: maybe (expected true, false or if-error)"},
      {{"--display-orientation=45"},
       "Unsupported orientation: 45 (expected 0, 90, 180, 270, flip0, flip90, flip180 or flip270)"},
      {{"--orientation=Flip90"},
       "Unsupported orientation: Flip90 (expected 0, 90, 180, 270, flip0, flip90, flip180 or flip270)"},
      {{"--capture-orientation="},
       "Capture orientation may not be empty (expected 0, 90, 180, 270, flip0, flip90, flip180 or flip270, "
       "possibly prefixed by '@')"},
      {{"--capture-orientation=@45"},
       "Unsupported orientation: 45 (expected 0, 90, 180, 270, flip0, flip90, flip180 or flip270)"},
      {{"--prefer-text", "--raw-key-events"}, "--prefer-text is incompatible with --raw-key-events"},
      {{"--raw-key-events", "--prefer-text"}, "--prefer-text is incompatible with --raw-key-events"},
      {{"--prefer-text", "--prefer-text"}, "--prefer-text is incompatible with --raw-key-events"},
      {{"--shortcut-mod=lctrl+lalt"}, "Shortcut mod combination with '+' is not supported anymore: 'lctrl+lalt'"},
      {{"--shortcut-mod=lalt,lctrl+x"}, "Shortcut mod combination with '+' is not supported anymore: 'lctrl+x'"},
      {{"--shortcut-mod=lalt,meta"},
       "Unknown modifier key: meta (must be one of: lctrl, rctrl, lalt, ralt, lsuper, rsuper)"},
      {{"--shortcut-mod=lalt,,rsuper"},
       "Unknown modifier key:  (must be one of: lctrl, rctrl, lalt, ralt, lsuper, rsuper)"},
      {{"--shortcut-mod=LALT"},
       "Unknown modifier key: LALT (must be one of: lctrl, rctrl, lalt, ralt, lsuper, rsuper)"},
      {{"--mouse-bind=bhs"},
       "Invalid mouse bindings: 'bhs' (expected 'xxxx' or 'xxxx:xxxx', with each 'x' being in {'+', '-', 'b', 'h', "
       "'s', 'n'})"},
      {{"--mouse-bind=bhsn;++++"},
       "Invalid mouse bindings: 'bhsn;++++' (expected 'xxxx' or 'xxxx:xxxx', with each 'x' being in {'+', '-', "
       "'b', 'h', 's', 'n'})"},
      {{"--mouse-bind=bhsx"}, "Invalid mouse binding: 'x' (expected '+', '-', 'b', 'h', 's' or 'n')"},
      {{"--mouse-bind=bhsn:++q+"}, "Invalid mouse binding: 'q' (expected '+', '-', 'b', 'h', 's' or 'n')"},
      {{"--background-color=#ab"}, "Invalid hexadecimal color code (expected #RGB or #RRGGBB): ab"},
      {{"--background-color=##abc"}, "Invalid hexadecimal color code (expected #RGB or #RRGGBB): #abc"},
      {{"--background-color=#abg"}, "Invalid hexadecimal color code: abg"},
      {{"--v4l2-sink=/dev/video0"}, "V4L2 (--v4l2-sink) is disabled (or unsupported on this platform)."},
      {{"--v4l2-buffer=10"}, "V4L2 (--v4l2-buffer) is disabled (or unsupported on this platform)."},
  };
  for (const auto& c : cases) {
    auto outcome = parse(c.args);
    EXPECT_FALSE(outcome.ok) << testing::joined(c.args);
    ASSERT_FALSE(outcome.errors.empty()) << testing::joined(c.args);
    EXPECT_EQ(outcome.errors.front(), c.message) << testing::joined(c.args);
    EXPECT_EQ(outcome.errors.size(), 1u) << testing::joined(c.args);
  }
}

TEST(ParseConversion, TheFirstFailedConversionEndsTheParse) {
  auto outcome = parse({"-m", "x", "--video-codec=vp9"});
  EXPECT_FALSE(outcome.ok);
  ASSERT_EQ(outcome.errors.size(), 1u);
  EXPECT_EQ(outcome.errors[0], "Could not parse max size: x");
}

TEST(ParseConversion, DefaultsWhenNothingIsGiven) {
  auto outcome = parse({});
  ASSERT_TRUE(outcome.ok);
  const vl_options& o = outcome.args.opts;
  EXPECT_EQ(o.port_range.first, 27183);
  EXPECT_EQ(o.port_range.last, 27199);
  EXPECT_EQ(o.shortcut_mods, 20);
  EXPECT_EQ(o.background_color, 0x222222u);
  EXPECT_EQ(o.audio_output_buffer, 10000);
  EXPECT_EQ(o.audio_buffer, 50000);  // resolved from automatic
  EXPECT_EQ(o.keyboard_input_mode, VL_KEYBOARD_INPUT_MODE_SDK);
  EXPECT_EQ(o.mouse_input_mode, VL_MOUSE_INPUT_MODE_SDK);
  EXPECT_EQ(o.audio_source, VL_AUDIO_SOURCE_OUTPUT);
  EXPECT_EQ(o.render_fit, VL_RENDER_FIT_LETTERBOX);
  EXPECT_EQ(o.mouse_bindings.pri.right_click, VL_MOUSE_BINDING_BACK);
  EXPECT_EQ(o.mouse_bindings.sec.right_click, VL_MOUSE_BINDING_CLICK);
  EXPECT_FALSE(outcome.args.help);
  EXPECT_FALSE(outcome.args.version);
}

}  // namespace
}  // namespace kxmirror
