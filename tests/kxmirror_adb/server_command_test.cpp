// The device server's command line built from a run's parameters: every parameter in its
// fixed place, the defaults leaving it out, and an unsafe value refusing the whole command.

#include <gtest/gtest.h>

#include "server_command.h"

namespace {

using namespace kxmirror;
using strings = std::vector<std::string>;

const strings PREFIX = {
    "-s",
    "DEVICE1",
    "shell",
    "CLASSPATH=/data/local/tmp/kxmirror-server.jar",
    "app_process",
    "/",
    "com.dorvanta.vistrel.Server",
    "4.0",
    "scid=00c0ffee",
    "log_level=info",
};

vl_server server_with_defaults() {
  vl_server server;
  server.params = vl_server_params_from_options(0xc0ffee, vistrel_options_default);
  server.serial = "DEVICE1";
  return server;
}

// The words after the adb program.
strings words_of(const vl_server& server) {
  auto words = vl_server_build_command(server);
  if (!words) return {"<refused>"};
  return strings(words->begin() + 1, words->end());
}

TEST(ServerCommand, TheDefaultsSendNoParameter) { EXPECT_EQ(words_of(server_with_defaults()), PREFIX); }

TEST(ServerCommand, EveryParameterHasItsFixedPlace) {
  vl_server server = server_with_defaults();
  vl_server_params& p = server.params;
  p.log_level = VL_LOG_LEVEL_VERBOSE;
  p.video = false;
  p.video_bit_rate = 8000000;
  p.audio = false;
  p.audio_bit_rate = 128000;
  p.video_codec = VL_CODEC_AV1;
  p.audio_codec = VL_CODEC_FLAC;
  p.video_source = VL_VIDEO_SOURCE_CAMERA;
  p.audio_dup = true;
  p.max_size = 1024;
  p.max_fps = "60";
  p.min_size_alignment = 8;
  p.angle = "12.5";
  p.capture_orientation = VL_ORIENTATION_FLIP_90;
  server.tunnel.forward = true;
  p.crop = "1:2:3:4";
  p.control = false;
  p.display_id = 3;
  p.camera_id = "1";
  p.camera_size = "640x480";
  p.camera_facing = VL_CAMERA_FACING_EXTERNAL;
  p.camera_ar = "4:3";
  p.camera_fps = 120;
  p.camera_high_speed = true;
  p.camera_torch = true;
  p.camera_zoom = "2.5";
  p.show_touches = true;
  p.stay_awake = true;
  p.screen_off_timeout = 5 * 1000000LL;
  p.video_codec_options = "profile=1";
  p.audio_codec_options = "bitrate=1";
  p.video_encoder = "OMX.v";
  p.audio_encoder = "c2.a";
  p.power_off_on_close = true;
  p.clipboard_autosync = false;
  p.downsize_on_error = false;
  p.cleanup = false;
  p.power_on = false;
  p.new_display = "1920x1080/420";
  p.flex_display = true;
  p.display_ime_policy = VL_DISPLAY_IME_POLICY_HIDE;
  p.vd_destroy_content = false;
  p.vd_system_decorations = false;
  p.keep_active = true;
  p.list = VL_OPTION_LIST_ENCODERS | VL_OPTION_LIST_DISPLAYS | VL_OPTION_LIST_CAMERAS | VL_OPTION_LIST_CAMERA_SIZES |
           VL_OPTION_LIST_APPS;

  strings expected(PREFIX.begin(), PREFIX.end() - 1);
  for (const char* word : {"log_level=verbose",
                           "video=false",
                           "video_bit_rate=8000000",
                           "audio=false",
                           "audio_bit_rate=128000",
                           "video_codec=av1",
                           "audio_codec=flac",
                           "video_source=camera",
                           "audio_dup=true",
                           "max_size=1024",
                           "max_fps=60",
                           "min_size_alignment=8",
                           "angle=12.5",
                           "capture_orientation=flip90",
                           "tunnel_forward=true",
                           "crop=1:2:3:4",
                           "control=false",
                           "display_id=3",
                           "camera_id=1",
                           "camera_size=640x480",
                           "camera_facing=external",
                           "camera_ar=4:3",
                           "camera_fps=120",
                           "camera_high_speed=true",
                           "camera_torch=true",
                           "camera_zoom=2.5",
                           "show_touches=true",
                           "stay_awake=true",
                           "screen_off_timeout=5000",
                           "video_codec_options=profile=1",
                           "audio_codec_options=bitrate=1",
                           "video_encoder=OMX.v",
                           "audio_encoder=c2.a",
                           "power_off_on_close=true",
                           "clipboard_autosync=false",
                           "downsize_on_error=false",
                           "cleanup=false",
                           "power_on=false",
                           "new_display=1920x1080/420",
                           "flex_display=true",
                           "display_ime_policy=hide",
                           "vd_destroy_content=false",
                           "vd_system_decorations=false",
                           "keep_active=true",
                           "list_encoders=true",
                           "list_displays=true",
                           "list_cameras=true",
                           "list_camera_sizes=true",
                           "list_apps=true"}) {
    expected.push_back(word);
  }
  EXPECT_EQ(words_of(server), expected);
}

TEST(ServerCommand, TheAudioSourceAndCaptureLockForms) {
  struct Case {
    const char* name;
    void (*set)(vl_server_params&);
    strings tail;
  };
  const Case cases[] = {
      {"a microphone", [](vl_server_params& p) { p.audio_source = VL_AUDIO_SOURCE_MIC; }, {"audio_source=mic"}},
      {"a microphone without audio",
       [](vl_server_params& p) {
         p.audio = false;
         p.audio_source = VL_AUDIO_SOURCE_MIC;
       },
       {"audio=false"}},
      {"the output", [](vl_server_params& p) { p.audio_source = VL_AUDIO_SOURCE_OUTPUT; }, {}},
      {"locked at the start",
       [](vl_server_params& p) { p.capture_orientation_lock = VL_ORIENTATION_LOCKED_INITIAL; },
       {"capture_orientation=@"}},
      {"locked at a value",
       [](vl_server_params& p) {
         p.capture_orientation_lock = VL_ORIENTATION_LOCKED_VALUE;
         p.capture_orientation = VL_ORIENTATION_270;
       },
       {"capture_orientation=@270"}},
      {"locked at zero",
       [](vl_server_params& p) {
         p.capture_orientation_lock = VL_ORIENTATION_LOCKED_VALUE;
         p.capture_orientation = VL_ORIENTATION_0;
       },
       {"capture_orientation=@0"}},
  };
  for (const Case& c : cases) {
    vl_server server = server_with_defaults();
    c.set(server.params);
    strings expected = PREFIX;
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(words_of(server), expected) << c.name;
  }
}

TEST(ServerCommand, AnUnsafeValueRefusesTheWholeCommand) {
  const char* vl_server_params::*texts[] = {
      &vl_server_params::max_fps,
      &vl_server_params::angle,
      &vl_server_params::crop,
      &vl_server_params::camera_id,
      &vl_server_params::camera_size,
      &vl_server_params::camera_ar,
      &vl_server_params::camera_zoom,
      &vl_server_params::video_codec_options,
      &vl_server_params::audio_codec_options,
      &vl_server_params::video_encoder,
      &vl_server_params::audio_encoder,
      &vl_server_params::new_display,
  };
  for (auto field : texts) {
    vl_server server = server_with_defaults();
    server.params.*field = "x;reboot";
    EXPECT_FALSE(vl_server_build_command(server).has_value());
  }
}

}  // namespace
