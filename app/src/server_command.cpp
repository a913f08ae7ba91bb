#include "server_command.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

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

std::optional<std::vector<std::string>> build_command(const vl_server& server) {
  const vl_server_params& p = server.params;
  server_args a;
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
  std::snprintf(scid, sizeof(scid), "%08" PRIx32, p.scid);
  a.add(std::string("scid=") + scid);
  a.add(std::string("log_level=") + log_level_to_server_string(p.log_level));

  if (!p.video) {
    a.add("video=false");
  }
  if (p.video_bit_rate) {
    a.add_uint("video_bit_rate", p.video_bit_rate);
  }
  if (!p.audio) {
    a.add("audio=false");
  }
  if (p.audio_bit_rate) {
    a.add_uint("audio_bit_rate", p.audio_bit_rate);
  }
  if (p.video_codec != VL_CODEC_H264) {
    a.add(std::string("video_codec=") + codec_name(p.video_codec));
  }
  if (p.audio_codec != VL_CODEC_OPUS) {
    a.add(std::string("audio_codec=") + codec_name(p.audio_codec));
  }
  if (p.video_source == VL_VIDEO_SOURCE_CAMERA) {
    a.add("video_source=camera");
  }
  if (p.audio && p.audio_source != VL_AUDIO_SOURCE_OUTPUT && p.audio_source != VL_AUDIO_SOURCE_AUTO) {
    a.add(std::string("audio_source=") + audio_source_name(p.audio_source));
  }
  if (p.audio_dup) {
    a.add("audio_dup=true");
  }
  if (p.max_size) {
    a.add_uint("max_size", p.max_size);
  }
  if (p.max_fps) {
    a.add_checked("max_fps", p.max_fps);
  }
  if (p.min_size_alignment != 1) {
    a.add_uint("min_size_alignment", p.min_size_alignment);
  }
  if (p.angle) {
    a.add_checked("angle", p.angle);
  }
  if (p.capture_orientation_lock == VL_ORIENTATION_LOCKED_INITIAL) {
    a.add("capture_orientation=@");
  } else if (p.capture_orientation_lock == VL_ORIENTATION_LOCKED_VALUE) {
    a.add(std::string("capture_orientation=@") + vl_orientation_get_name(p.capture_orientation));
  } else if (p.capture_orientation != VL_ORIENTATION_0) {
    a.add(std::string("capture_orientation=") + vl_orientation_get_name(p.capture_orientation));
  }
  if (server.tunnel.forward) {
    a.add("tunnel_forward=true");
  }
  if (p.crop) {
    a.add_checked("crop", p.crop);
  }
  if (!p.control) {
    a.add("control=false");
  }
  if (p.display_id) {
    a.add_uint("display_id", p.display_id);
  }
  if (p.camera_id) {
    a.add_checked("camera_id", p.camera_id);
  }
  if (p.camera_size) {
    a.add_checked("camera_size", p.camera_size);
  }
  if (const char* facing = camera_facing_name(p.camera_facing)) {
    a.add(std::string("camera_facing=") + facing);
  }
  if (p.camera_ar) {
    a.add_checked("camera_ar", p.camera_ar);
  }
  if (p.camera_fps) {
    a.add_uint("camera_fps", p.camera_fps);
  }
  if (p.camera_high_speed) {
    a.add("camera_high_speed=true");
  }
  if (p.camera_torch) {
    a.add("camera_torch=true");
  }
  if (p.camera_zoom) {
    a.add_checked("camera_zoom", p.camera_zoom);
  }
  if (p.show_touches) {
    a.add("show_touches=true");
  }
  if (p.stay_awake) {
    a.add("stay_awake=true");
  }
  if (p.screen_off_timeout != -1) {
    a.add_uint("screen_off_timeout", static_cast<std::uint64_t>(p.screen_off_timeout / 1000));
  }
  if (p.video_codec_options) {
    a.add_checked("video_codec_options", p.video_codec_options);
  }
  if (p.audio_codec_options) {
    a.add_checked("audio_codec_options", p.audio_codec_options);
  }
  if (p.video_encoder) {
    a.add_checked("video_encoder", p.video_encoder);
  }
  if (p.audio_encoder) {
    a.add_checked("audio_encoder", p.audio_encoder);
  }
  if (p.power_off_on_close) {
    a.add("power_off_on_close=true");
  }
  if (!p.clipboard_autosync) {
    a.add("clipboard_autosync=false");
  }
  if (!p.downsize_on_error) {
    a.add("downsize_on_error=false");
  }
  if (!p.cleanup) {
    a.add("cleanup=false");
  }
  if (!p.power_on) {
    a.add("power_on=false");
  }
  if (p.new_display) {
    a.add_checked("new_display", p.new_display);
  }
  if (p.flex_display) {
    a.add("flex_display=true");
  }
  if (const char* policy = display_ime_policy_name(p.display_ime_policy)) {
    a.add(std::string("display_ime_policy=") + policy);
  }
  if (!p.vd_destroy_content) {
    a.add("vd_destroy_content=false");
  }
  if (!p.vd_system_decorations) {
    a.add("vd_system_decorations=false");
  }
  if (p.keep_active) {
    a.add("keep_active=true");
  }
  if (p.list & VL_OPTION_LIST_ENCODERS) {
    a.add("list_encoders=true");
  }
  if (p.list & VL_OPTION_LIST_DISPLAYS) {
    a.add("list_displays=true");
  }
  if (p.list & VL_OPTION_LIST_CAMERAS) {
    a.add("list_cameras=true");
  }
  if (p.list & VL_OPTION_LIST_CAMERA_SIZES) {
    a.add("list_camera_sizes=true");
  }
  if (p.list & VL_OPTION_LIST_APPS) {
    a.add("list_apps=true");
  }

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
