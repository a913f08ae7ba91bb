#pragma once
// The option record: filled by the command line, then read by the session, the server
// start and the OTG mode. Texts point into the argument vector; the record owns none.

#include <cstdint>

#include "util/tick.h"

namespace kxmirror {

enum vl_codec {
  VL_CODEC_H264 = 0,
  VL_CODEC_H265 = 1,
  VL_CODEC_AV1 = 2,
  VL_CODEC_OPUS = 3,
  VL_CODEC_AAC = 4,
  VL_CODEC_FLAC = 5,
  VL_CODEC_RAW = 6,
};

enum vl_video_source {
  VL_VIDEO_SOURCE_DISPLAY = 0,
  VL_VIDEO_SOURCE_CAMERA = 1,
};

enum vl_audio_source {
  VL_AUDIO_SOURCE_AUTO = 0,
  VL_AUDIO_SOURCE_OUTPUT = 1,
  VL_AUDIO_SOURCE_MIC = 2,
  VL_AUDIO_SOURCE_PLAYBACK = 3,
  VL_AUDIO_SOURCE_MIC_UNPROCESSED = 4,
  VL_AUDIO_SOURCE_MIC_CAMCORDER = 5,
  VL_AUDIO_SOURCE_MIC_VOICE_RECOGNITION = 6,
  VL_AUDIO_SOURCE_MIC_VOICE_COMMUNICATION = 7,
  VL_AUDIO_SOURCE_VOICE_CALL = 8,
  VL_AUDIO_SOURCE_VOICE_CALL_UPLINK = 9,
  VL_AUDIO_SOURCE_VOICE_CALL_DOWNLINK = 10,
  VL_AUDIO_SOURCE_VOICE_PERFORMANCE = 11,
};

enum vl_record_format {
  VL_RECORD_FORMAT_AUTO = 0,
  VL_RECORD_FORMAT_MP4 = 1,
  VL_RECORD_FORMAT_MKV = 2,
  VL_RECORD_FORMAT_M4A = 3,
  VL_RECORD_FORMAT_MKA = 4,
  VL_RECORD_FORMAT_OPUS = 5,
  VL_RECORD_FORMAT_AAC = 6,
  VL_RECORD_FORMAT_FLAC = 7,
  VL_RECORD_FORMAT_WAV = 8,
};

// True for the containers that hold audio only.
constexpr bool vl_record_format_is_audio_only(vl_record_format fmt) {
  return fmt == VL_RECORD_FORMAT_M4A || fmt == VL_RECORD_FORMAT_MKA || fmt == VL_RECORD_FORMAT_OPUS ||
         fmt == VL_RECORD_FORMAT_AAC || fmt == VL_RECORD_FORMAT_FLAC || fmt == VL_RECORD_FORMAT_WAV;
}

enum vl_keyboard_input_mode {
  VL_KEYBOARD_INPUT_MODE_AUTO = 0,
  VL_KEYBOARD_INPUT_MODE_UHID_OR_AOA = 1,
  VL_KEYBOARD_INPUT_MODE_DISABLED = 2,
  VL_KEYBOARD_INPUT_MODE_SDK = 3,
  VL_KEYBOARD_INPUT_MODE_UHID = 4,
  VL_KEYBOARD_INPUT_MODE_AOA = 5,
};

enum vl_mouse_input_mode {
  VL_MOUSE_INPUT_MODE_AUTO = 0,
  VL_MOUSE_INPUT_MODE_UHID_OR_AOA = 1,
  VL_MOUSE_INPUT_MODE_DISABLED = 2,
  VL_MOUSE_INPUT_MODE_SDK = 3,
  VL_MOUSE_INPUT_MODE_UHID = 4,
  VL_MOUSE_INPUT_MODE_AOA = 5,
};

enum vl_gamepad_input_mode {
  VL_GAMEPAD_INPUT_MODE_DISABLED = 0,
  VL_GAMEPAD_INPUT_MODE_UHID_OR_AOA = 1,
  VL_GAMEPAD_INPUT_MODE_UHID = 2,
  VL_GAMEPAD_INPUT_MODE_AOA = 3,
};

enum vl_mouse_binding {
  VL_MOUSE_BINDING_AUTO = 0,
  VL_MOUSE_BINDING_DISABLED = 1,
  VL_MOUSE_BINDING_CLICK = 2,
  VL_MOUSE_BINDING_BACK = 3,
  VL_MOUSE_BINDING_HOME = 4,
  VL_MOUSE_BINDING_APP_SWITCH = 5,
  VL_MOUSE_BINDING_EXPAND_NOTIFICATION_PANEL = 6,
};

// Right, middle, 4th and 5th click.
struct vl_mouse_binding_set {
  vl_mouse_binding right_click;
  vl_mouse_binding middle_click;
  vl_mouse_binding click4;
  vl_mouse_binding click5;
};

struct vl_mouse_bindings {
  vl_mouse_binding_set pri;  // mouse button pressed alone
  vl_mouse_binding_set sec;  // mouse button pressed with Shift held
};

enum vl_camera_facing {
  VL_CAMERA_FACING_ANY = 0,
  VL_CAMERA_FACING_FRONT = 1,
  VL_CAMERA_FACING_BACK = 2,
  VL_CAMERA_FACING_EXTERNAL = 3,
};

struct vl_port_range {
  std::uint16_t first;
  std::uint16_t last;
};

enum vl_shortcut_mod : std::uint8_t {
  VL_SHORTCUT_MOD_LCTRL = 1 << 0,
  VL_SHORTCUT_MOD_RCTRL = 1 << 1,
  VL_SHORTCUT_MOD_LALT = 1 << 2,
  VL_SHORTCUT_MOD_RALT = 1 << 3,
  VL_SHORTCUT_MOD_LSUPER = 1 << 4,
  VL_SHORTCUT_MOD_RSUPER = 1 << 5,
};

// Low two bits: clockwise quarter turns; bit 2: horizontal flip applied before the rotation.
enum vl_orientation : std::uint8_t {
  VL_ORIENTATION_0 = 0,
  VL_ORIENTATION_90 = 1,
  VL_ORIENTATION_180 = 2,
  VL_ORIENTATION_270 = 3,
  VL_ORIENTATION_FLIP_0 = 4,
  VL_ORIENTATION_FLIP_90 = 5,
  VL_ORIENTATION_FLIP_180 = 6,
  VL_ORIENTATION_FLIP_270 = 7,
};

constexpr bool vl_orientation_is_mirror(vl_orientation o) { return (o & 4) != 0; }
constexpr bool vl_orientation_is_swap(vl_orientation o) { return (o & 1) != 0; }
constexpr unsigned vl_orientation_get_rotation(vl_orientation o) { return o & 3; }
// The orientation text of the command line: "0", "90", ..., "flip270".
const char* vl_orientation_get_name(vl_orientation o);
// Composes a source orientation with a transform.
vl_orientation vl_orientation_apply(vl_orientation src, vl_orientation transform);

enum vl_orientation_lock {
  VL_ORIENTATION_UNLOCKED = 0,
  VL_ORIENTATION_LOCKED_VALUE = 1,
  VL_ORIENTATION_LOCKED_INITIAL = 2,
};

enum vl_display_ime_policy {
  VL_DISPLAY_IME_POLICY_UNDEFINED = 0,
  VL_DISPLAY_IME_POLICY_LOCAL = 1,
  VL_DISPLAY_IME_POLICY_FALLBACK = 2,
  VL_DISPLAY_IME_POLICY_HIDE = 3,
};

enum vl_render_fit {
  VL_RENDER_FIT_AUTO = 0,
  VL_RENDER_FIT_LETTERBOX = 1,
  VL_RENDER_FIT_STRETCHED = 2,
  VL_RENDER_FIT_UNSCALED = 3,
};

enum vl_key_inject_mode {
  VL_KEY_INJECT_MODE_MIXED = 0,
  VL_KEY_INJECT_MODE_TEXT = 1,
  VL_KEY_INJECT_MODE_RAW = 2,
};

enum vl_list : std::uint8_t {
  VL_OPTION_LIST_ENCODERS = 1,
  VL_OPTION_LIST_DISPLAYS = 2,
  VL_OPTION_LIST_CAMERAS = 4,
  VL_OPTION_LIST_CAMERA_SIZES = 8,
  VL_OPTION_LIST_APPS = 16,
};

inline constexpr std::int16_t VL_WINDOW_POSITION_UNDEFINED = -32768;

struct vl_options {
  const char* serial;
  const char* crop;
  const char* record_filename;
  const char* window_title;
  const char* push_target;
  const char* render_driver;
  const char* video_codec_options;
  const char* audio_codec_options;
  const char* video_encoder;
  const char* audio_encoder;
  const char* camera_id;
  const char* camera_size;
  const char* camera_ar;
  const char* camera_zoom;
  std::uint16_t camera_fps;
  int log_level;  // a vl_log_level (util/log.h)
  vl_codec video_codec;
  vl_codec audio_codec;
  vl_video_source video_source;
  vl_audio_source audio_source;
  vl_record_format record_format;
  vl_keyboard_input_mode keyboard_input_mode;
  vl_mouse_input_mode mouse_input_mode;
  vl_gamepad_input_mode gamepad_input_mode;
  vl_mouse_bindings mouse_bindings;
  vl_camera_facing camera_facing;
  vl_port_range port_range;
  std::uint32_t tunnel_host;
  std::uint16_t tunnel_port;
  std::uint8_t shortcut_mods;
  std::uint8_t min_size_alignment;
  std::uint16_t max_size;
  std::uint32_t video_bit_rate;
  std::uint32_t audio_bit_rate;
  const char* max_fps;
  const char* angle;
  vl_orientation capture_orientation;
  vl_orientation_lock capture_orientation_lock;
  vl_orientation display_orientation;
  vl_orientation record_orientation;
  vl_display_ime_policy display_ime_policy;
  vl_render_fit render_fit;
  std::int16_t window_x;
  std::int16_t window_y;
  std::uint16_t window_width;
  std::uint16_t window_height;
  std::uint32_t display_id;
  std::uint32_t background_color;  // 0xRRGGBB
  vl_tick video_buffer;
  vl_tick audio_buffer;  // -1: automatic
  vl_tick audio_output_buffer;
  vl_tick time_limit;          // 0: none
  vl_tick screen_off_timeout;  // -1: not set
  bool otg;
  bool show_touches;
  bool fullscreen;
  bool always_on_top;
  bool control;
  bool video_playback;
  bool audio_playback;
  bool turn_screen_off;
  vl_key_inject_mode key_inject_mode;
  bool window_aspect_ratio_lock;
  bool window_borderless;
  bool mipmaps;
  bool stay_awake;
  bool force_adb_forward;
  bool disable_screensaver;
  bool forward_key_repeat;
  bool legacy_paste;
  bool power_off_on_close;
  bool clipboard_autosync;
  bool downsize_on_error;
  bool tcpip;
  const char* tcpip_dst;
  bool select_usb;
  bool select_tcpip;
  bool cleanup;
  bool start_fps_counter;
  bool power_on;
  bool video;
  bool audio;
  bool require_audio;
  bool kill_adb_on_close;
  bool camera_high_speed;
  std::uint8_t list;  // vl_list bits
  bool window;
  bool mouse_hover;
  bool audio_dup;
  const char* new_display;  // empty: the main display's size and density
  const char* start_app;
  bool vd_destroy_content;
  bool vd_system_decorations;
  bool camera_torch;
  bool keep_active;
  bool flex_display;
};

extern const vl_options vistrel_options_default;

}  // namespace kxmirror
