#include "server_command.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "adb/adb.h"
#include "util/log.h"

namespace kxmirror {

namespace {

constexpr const char* DEVICE_SERVER_CLASS = "com.dorvanta.vistrel.Server";
constexpr const char* DEVICE_SERVER_VERSION = "4.0";

// Characters the device's shell would interpret. Control characters (tab included) are refused
// too: a value reaching the shell must stay one plain word.
constexpr const char UNSAFE_PARAM_CHARS[] = " ;'\"*$?&`#\\|<>[]{}()!~\r\n";

const char* log_level_to_server_string(vl_log_level level) {
  switch (level) {
    case VL_LOG_LEVEL_VERBOSE:
      return "verbose";
    case VL_LOG_LEVEL_DEBUG:
      return "debug";
    case VL_LOG_LEVEL_INFO:
      return "info";
    case VL_LOG_LEVEL_WARN:
      return "warn";
    case VL_LOG_LEVEL_ERROR:
      return "error";
  }
  return "info";
}

const char* codec_name(vl_codec codec) {
  switch (codec) {
    case VL_CODEC_H264:
      return "h264";
    case VL_CODEC_H265:
      return "h265";
    case VL_CODEC_AV1:
      return "av1";
    case VL_CODEC_OPUS:
      return "opus";
    case VL_CODEC_AAC:
      return "aac";
    case VL_CODEC_FLAC:
      return "flac";
    case VL_CODEC_RAW:
      return "raw";
  }
  return "h264";
}

const char* audio_source_name(vl_audio_source source) {
  switch (source) {
    case VL_AUDIO_SOURCE_AUTO:
    case VL_AUDIO_SOURCE_OUTPUT:
      return "output";
    case VL_AUDIO_SOURCE_MIC:
      return "mic";
    case VL_AUDIO_SOURCE_PLAYBACK:
      return "playback";
    case VL_AUDIO_SOURCE_MIC_UNPROCESSED:
      return "mic-unprocessed";
    case VL_AUDIO_SOURCE_MIC_CAMCORDER:
      return "mic-camcorder";
    case VL_AUDIO_SOURCE_MIC_VOICE_RECOGNITION:
      return "mic-voice-recognition";
    case VL_AUDIO_SOURCE_MIC_VOICE_COMMUNICATION:
      return "mic-voice-communication";
    case VL_AUDIO_SOURCE_VOICE_CALL:
      return "voice-call";
    case VL_AUDIO_SOURCE_VOICE_CALL_UPLINK:
      return "voice-call-uplink";
    case VL_AUDIO_SOURCE_VOICE_CALL_DOWNLINK:
      return "voice-call-downlink";
    case VL_AUDIO_SOURCE_VOICE_PERFORMANCE:
      return "voice-performance";
  }
  return "output";
}

const char* camera_facing_name(vl_camera_facing facing) {
  switch (facing) {
    case VL_CAMERA_FACING_FRONT:
      return "front";
    case VL_CAMERA_FACING_BACK:
      return "back";
    case VL_CAMERA_FACING_EXTERNAL:
      return "external";
    case VL_CAMERA_FACING_ANY:
      break;
  }
  return nullptr;
}

const char* display_ime_policy_name(vl_display_ime_policy policy) {
  switch (policy) {
    case VL_DISPLAY_IME_POLICY_LOCAL:
      return "local";
    case VL_DISPLAY_IME_POLICY_FALLBACK:
      return "fallback";
    case VL_DISPLAY_IME_POLICY_HIDE:
      return "hide";
    case VL_DISPLAY_IME_POLICY_UNDEFINED:
      break;
  }
  return nullptr;
}

// The argument list of the device server run, parameter by parameter; none when a value was
// refused.
class server_args {
 public:
  void add(std::string word) { words_.push_back(std::move(word)); }

  void add_named(const char* key, const char* name) { add(std::string(key) + "=" + name); }

  void add_uint(const char* key, std::uint64_t value) { add(std::string(key) + "=" + std::to_string(value)); }

  void add_checked(const char* key, const char* value) {
    if (!vl_server_param_is_safe(value)) {
      valid_ = false;
      return;
    }
    add(std::string(key) + "=" + value);
  }

  bool valid() const { return valid_; }
  const std::vector<std::string>& words() const { return words_; }

 private:
  std::vector<std::string> words_;
  bool valid_ = true;
};

// A switch the server is told of only when it is not the server's own default.
struct switch_param {
  const char* key;
  bool vl_server_params::*field;
  bool sent_when;
};

void add_switches(server_args& a, const vl_server_params& p, std::initializer_list<switch_param> switches) {
  for (const switch_param& s : switches) {
    if (p.*s.field == s.sent_when) {
      a.add_named(s.key, s.sent_when ? "true" : "false");
    }
  }
}

// A text of the user's, sent as given once it is checked; left out when not given.
struct text_param {
  const char* key;
  const char* vl_server_params::*field;
};

void add_texts(server_args& a, const vl_server_params& p, std::initializer_list<text_param> texts) {
  for (const text_param& t : texts) {
    if (p.*t.field) {
      a.add_checked(t.key, p.*t.field);
    }
  }
}

// adb's shell running the server class, and the run's identity.
void add_invocation(server_args& a, const vl_server& server) {
  a.add(vl_adb_get_executable());
  a.add("-s");
  a.add(server.serial);
  a.add("shell");
  a.add(std::string("CLASSPATH=") + VL_DEVICE_SERVER_PATH);
  a.add("app_process");
  a.add("/");
  a.add(DEVICE_SERVER_CLASS);
  a.add(DEVICE_SERVER_VERSION);
  char scid[16];
  std::snprintf(scid, sizeof(scid), "%08" PRIx32, server.params.scid);
  a.add(std::string("scid=") + scid);
  a.add_named("log_level", log_level_to_server_string(server.params.log_level));
}

// Which streams, and how they are encoded.
void add_streams(server_args& a, const vl_server_params& p) {
  add_switches(a, p, {{"video", &vl_server_params::video, false}});
  if (p.video_bit_rate) {
    a.add_uint("video_bit_rate", p.video_bit_rate);
  }
  add_switches(a, p, {{"audio", &vl_server_params::audio, false}});
  if (p.audio_bit_rate) {
    a.add_uint("audio_bit_rate", p.audio_bit_rate);
  }
  if (p.video_codec != VL_CODEC_H264) {
    a.add_named("video_codec", codec_name(p.video_codec));
  }
  if (p.audio_codec != VL_CODEC_OPUS) {
    a.add_named("audio_codec", codec_name(p.audio_codec));
  }
  if (p.video_source == VL_VIDEO_SOURCE_CAMERA) {
    a.add("video_source=camera");
  }
  if (p.audio && p.audio_source != VL_AUDIO_SOURCE_OUTPUT && p.audio_source != VL_AUDIO_SOURCE_AUTO) {
    a.add_named("audio_source", audio_source_name(p.audio_source));
  }
  add_switches(a, p, {{"audio_dup", &vl_server_params::audio_dup, true}});
}

// The captured picture's size, rate and turn; the tunnel; which display.
void add_capture(server_args& a, const vl_server& server) {
  const vl_server_params& p = server.params;
  if (p.max_size) {
    a.add_uint("max_size", p.max_size);
  }
  add_texts(a, p, {{"max_fps", &vl_server_params::max_fps}});
  if (p.min_size_alignment != 1) {
    a.add_uint("min_size_alignment", p.min_size_alignment);
  }
  add_texts(a, p, {{"angle", &vl_server_params::angle}});
  if (p.capture_orientation_lock == VL_ORIENTATION_LOCKED_INITIAL) {
    a.add("capture_orientation=@");
  } else if (p.capture_orientation_lock == VL_ORIENTATION_LOCKED_VALUE) {
    a.add(std::string("capture_orientation=@") + vl_orientation_get_name(p.capture_orientation));
  } else if (p.capture_orientation != VL_ORIENTATION_0) {
    a.add_named("capture_orientation", vl_orientation_get_name(p.capture_orientation));
  }
  if (server.tunnel.forward) {
    a.add("tunnel_forward=true");
  }
  add_texts(a, p, {{"crop", &vl_server_params::crop}});
  add_switches(a, p, {{"control", &vl_server_params::control, false}});
  if (p.display_id) {
    a.add_uint("display_id", p.display_id);
  }
}

void add_camera(server_args& a, const vl_server_params& p) {
  add_texts(a, p, {{"camera_id", &vl_server_params::camera_id}, {"camera_size", &vl_server_params::camera_size}});
  if (const char* facing = camera_facing_name(p.camera_facing)) {
    a.add_named("camera_facing", facing);
  }
  add_texts(a, p, {{"camera_ar", &vl_server_params::camera_ar}});
  if (p.camera_fps) {
    a.add_uint("camera_fps", p.camera_fps);
  }
  add_switches(a, p,
               {{"camera_high_speed", &vl_server_params::camera_high_speed, true},
                {"camera_torch", &vl_server_params::camera_torch, true}});
  add_texts(a, p, {{"camera_zoom", &vl_server_params::camera_zoom}});
}

// The device's own state while mirroring, the encoders, and what happens at the end.
void add_device(server_args& a, const vl_server_params& p) {
  add_switches(
      a, p,
      {{"show_touches", &vl_server_params::show_touches, true}, {"stay_awake", &vl_server_params::stay_awake, true}});
  if (p.screen_off_timeout != -1) {
    a.add_uint("screen_off_timeout", static_cast<std::uint64_t>(p.screen_off_timeout / 1000));
  }
  add_texts(a, p,
            {{"video_codec_options", &vl_server_params::video_codec_options},
             {"audio_codec_options", &vl_server_params::audio_codec_options},
             {"video_encoder", &vl_server_params::video_encoder},
             {"audio_encoder", &vl_server_params::audio_encoder}});
  add_switches(a, p,
               {{"power_off_on_close", &vl_server_params::power_off_on_close, true},
                {"clipboard_autosync", &vl_server_params::clipboard_autosync, false},
                {"downsize_on_error", &vl_server_params::downsize_on_error, false},
                {"cleanup", &vl_server_params::cleanup, false},
                {"power_on", &vl_server_params::power_on, false}});
}

void add_virtual_display(server_args& a, const vl_server_params& p) {
  add_texts(a, p, {{"new_display", &vl_server_params::new_display}});
  add_switches(a, p, {{"flex_display", &vl_server_params::flex_display, true}});
  if (const char* policy = display_ime_policy_name(p.display_ime_policy)) {
    a.add_named("display_ime_policy", policy);
  }
  add_switches(a, p,
               {{"vd_destroy_content", &vl_server_params::vd_destroy_content, false},
                {"vd_system_decorations", &vl_server_params::vd_system_decorations, false},
                {"keep_active", &vl_server_params::keep_active, true}});
}

void add_listings(server_args& a, const vl_server_params& p) {
  struct listing {
    std::uint8_t bit;
    const char* word;
  };
  constexpr listing listings[] = {
      {VL_OPTION_LIST_ENCODERS, "list_encoders=true"}, {VL_OPTION_LIST_DISPLAYS, "list_displays=true"},
      {VL_OPTION_LIST_CAMERAS, "list_cameras=true"},   {VL_OPTION_LIST_CAMERA_SIZES, "list_camera_sizes=true"},
      {VL_OPTION_LIST_APPS, "list_apps=true"},
  };
  for (const listing& l : listings) {
    if (p.list & l.bit) {
      a.add(l.word);
    }
  }
}

// The parameters go in one fixed order, group by group.
std::optional<std::vector<std::string>> build_command(const vl_server& server) {
  server_args a;
  add_invocation(a, server);
  add_streams(a, server.params);
  add_capture(a, server);
  add_camera(a, server.params);
  add_device(a, server.params);
  add_virtual_display(a, server.params);
  add_listings(a, server.params);
  if (!a.valid()) {
    return std::nullopt;
  }
  return a.words();
}

}  // namespace

std::optional<std::vector<std::string>> vl_server_build_command(const vl_server& server) {
  return build_command(server);
}

vl_pid vl_server_execute(const vl_server& server) {
  std::optional<std::vector<std::string>> words = vl_server_build_command(server);
  if (!words) {
    return VL_PROCESS_NONE;
  }
  std::vector<const char*> argv;
  for (const std::string& w : *words) {
    argv.push_back(w.c_str());
  }
  argv.push_back(nullptr);
  return vl_adb_execute(argv.data(), 0);
}

bool vl_server_param_is_safe(const char* value) {
  for (const char* c = value; *c; ++c) {
    auto u = static_cast<unsigned char>(*c);
    if (u < 0x20 || u == 0x7F || std::strchr(UNSAFE_PARAM_CHARS, *c)) {
      LOGE("Invalid server param: [%s]", value);
      return false;
    }
  }
  return true;
}

vl_server_params vl_server_params_from_options(std::uint32_t scid, const vl_options& o) {
  vl_server_params p{};
  p.scid = scid;
  p.req_serial = o.serial;
  p.log_level = static_cast<vl_log_level>(o.log_level);
  p.video_codec = o.video_codec;
  p.audio_codec = o.audio_codec;
  p.video_source = o.video_source;
  p.audio_source = o.audio_source;
  p.camera_facing = o.camera_facing;
  p.crop = o.crop;
  p.video_codec_options = o.video_codec_options;
  p.audio_codec_options = o.audio_codec_options;
  p.video_encoder = o.video_encoder;
  p.audio_encoder = o.audio_encoder;
  p.camera_id = o.camera_id;
  p.camera_size = o.camera_size;
  p.camera_ar = o.camera_ar;
  p.camera_fps = o.camera_fps;
  p.port_range = o.port_range;
  p.tunnel_host = o.tunnel_host;
  p.tunnel_port = o.tunnel_port;
  p.max_size = o.max_size;
  p.video_bit_rate = o.video_bit_rate;
  p.audio_bit_rate = o.audio_bit_rate;
  p.max_fps = o.max_fps;
  p.angle = o.angle;
  p.screen_off_timeout = o.screen_off_timeout;
  p.capture_orientation = o.capture_orientation;
  p.capture_orientation_lock = o.capture_orientation_lock;
  p.control = o.control;
  p.display_id = o.display_id;
  p.new_display = o.new_display;
  p.display_ime_policy = o.display_ime_policy;
  p.video = o.video;
  p.audio = o.audio;
  p.audio_dup = o.audio_dup;
  p.show_touches = o.show_touches;
  p.stay_awake = o.stay_awake;
  p.force_adb_forward = o.force_adb_forward;
  p.power_off_on_close = o.power_off_on_close;
  p.clipboard_autosync = o.clipboard_autosync;
  p.downsize_on_error = o.downsize_on_error;
  p.tcpip = o.tcpip;
  p.tcpip_dst = o.tcpip_dst;
  p.select_usb = o.select_usb;
  p.select_tcpip = o.select_tcpip;
  p.cleanup = o.cleanup;
  p.power_on = o.power_on;
  p.kill_adb_on_close = o.kill_adb_on_close;
  p.camera_high_speed = o.camera_high_speed;
  p.camera_zoom = o.camera_zoom;
  p.camera_torch = o.camera_torch;
  p.min_size_alignment = o.min_size_alignment;
  p.flex_display = o.flex_display;
  p.vd_destroy_content = o.vd_destroy_content;
  p.vd_system_decorations = o.vd_system_decorations;
  p.keep_active = o.keep_active;
  p.list = o.list;
  return p;
}

}  // namespace kxmirror
