#include "cli_convert.h"

#include <cstdint>
#include <cstring>
#include <optional>

#include "cli_options.h"
#include "util/log.h"
#include "util/net.h"
#include "util/str.h"

namespace kxmirror {

namespace {

// ---- converters --------------------------------------------------------------------------

bool check_range(long value, long min, long max, const char* name) {
  if (value < min || value > max) {
    LOGE("Could not parse %s: value (%ld) out-of-range (%ld; %ld)", name, value, min, max);
    return false;
  }
  return true;
}

bool parse_integer_arg(const char* s, long* out, bool accept_suffix, long min, long max, const char* name) {
  std::optional<long> value = accept_suffix ? vl_str_parse_integer_with_suffix(s) : vl_str_parse_integer(s);
  if (!value) {
    LOGE("Could not parse %s: %s", name, s);
    return false;
  }
  if (!check_range(*value, min, max, name)) {
    return false;
  }
  *out = *value;
  return true;
}

bool parse_bit_rate(const char* s, std::uint32_t* bit_rate) {
  long value;
  if (!parse_integer_arg(s, &value, true, 0, 0x7FFFFFFF, "bit-rate")) {
    return false;
  }
  *bit_rate = static_cast<std::uint32_t>(value);
  return true;
}

bool parse_u16(const char* s, std::uint16_t* out, const char* name) {
  long value;
  if (!parse_integer_arg(s, &value, false, 0, 0xFFFF, name)) {
    return false;
  }
  *out = static_cast<std::uint16_t>(value);
  return true;
}

bool parse_port_range(const char* s, vl_port_range* range) {
  long values[2];
  std::optional<std::size_t> count = vl_str_parse_integers(s, ':', 2, values);
  if (!count) {
    LOGE("Could not parse %s: %s", "port", s);
    return false;
  }
  for (std::size_t i = 0; i < *count; ++i) {
    if (!check_range(values[i], 0, 0xFFFF, "port")) {
      return false;
    }
  }
  if (*count == 1) {
    range->first = range->last = static_cast<std::uint16_t>(values[0]);
  } else {
    long lo = values[0] < values[1] ? values[0] : values[1];
    long hi = values[0] < values[1] ? values[1] : values[0];
    range->first = static_cast<std::uint16_t>(lo);
    range->last = static_cast<std::uint16_t>(hi);
  }
  return true;
}

bool parse_window_position(const char* s, std::int16_t* position) {
  if (std::strcmp(s, "auto") == 0) {
    *position = VL_WINDOW_POSITION_UNDEFINED;
    return true;
  }
  long value;
  if (!parse_integer_arg(s, &value, false, -0x7FFF, 0x7FFF, "window position")) {
    return false;
  }
  *position = static_cast<std::int16_t>(value);
  return true;
}

bool parse_ms_to_tick(const char* s, vl_tick* tick, long max, const char* name) {
  long value;
  if (!parse_integer_arg(s, &value, false, 0, max, name)) {
    return false;
  }
  *tick = VL_TICK_FROM_MS(value);
  return true;
}

bool parse_sec_to_tick(const char* s, vl_tick* tick, long max, const char* name) {
  long value;
  if (!parse_integer_arg(s, &value, false, 0, max, name)) {
    return false;
  }
  *tick = VL_TICK_FROM_SEC(value);
  return true;
}

bool parse_min_size_alignment(const char* s, std::uint8_t* alignment) {
  long value;
  if (!parse_integer_arg(s, &value, false, 1, 16, "min size alignment")) {
    return false;
  }
  if (value & (value - 1)) {
    LOGE("The minimum size alignment (%ld) must be a power-of-2", value);
    return false;
  }
  *alignment = static_cast<std::uint8_t>(value);
  return true;
}

// A word of a fixed set, compared exactly.
template <typename T>
struct word {
  const char* text;
  T value;
};

template <typename T, std::size_t N>
bool parse_word(const char* s, const word<T> (&words)[N], T* out) {
  for (const word<T>& w : words) {
    if (std::strcmp(s, w.text) == 0) {
      *out = w.value;
      return true;
    }
  }
  return false;
}

bool parse_log_level(const char* s, int* level) {
  static const word<int> words[] = {
      {"verbose", VL_LOG_LEVEL_VERBOSE}, {"debug", VL_LOG_LEVEL_DEBUG}, {"info", VL_LOG_LEVEL_INFO},
      {"warn", VL_LOG_LEVEL_WARN},       {"error", VL_LOG_LEVEL_ERROR},
  };
  if (!parse_word(s, words, level)) {
    LOGE("Could not parse log level: %s", s);
    return false;
  }
  return true;
}

bool parse_video_codec(const char* s, vl_codec* codec) {
  static const word<vl_codec> words[] = {
      {"h264", VL_CODEC_H264},
      {"h265", VL_CODEC_H265},
      {"av1", VL_CODEC_AV1},
  };
  if (!parse_word(s, words, codec)) {
    LOGE("Unsupported video codec: %s (expected h264, h265 or av1)", s);
    return false;
  }
  return true;
}

bool parse_audio_codec(const char* s, vl_codec* codec) {
  static const word<vl_codec> words[] = {
      {"opus", VL_CODEC_OPUS},
      {"aac", VL_CODEC_AAC},
      {"flac", VL_CODEC_FLAC},
      {"raw", VL_CODEC_RAW},
  };
  if (!parse_word(s, words, codec)) {
    LOGE("Unsupported audio codec: %s (expected opus, aac, flac or raw)", s);
    return false;
  }
  return true;
}

bool parse_video_source(const char* s, vl_video_source* source) {
  static const word<vl_video_source> words[] = {
      {"display", VL_VIDEO_SOURCE_DISPLAY},
      {"camera", VL_VIDEO_SOURCE_CAMERA},
  };
  if (!parse_word(s, words, source)) {
    LOGE("Unsupported video source: %s (expected display or camera)", s);
    return false;
  }
  return true;
}

bool parse_audio_source(const char* s, vl_audio_source* source) {
  static const word<vl_audio_source> words[] = {
      {"output", VL_AUDIO_SOURCE_OUTPUT},
      {"mic", VL_AUDIO_SOURCE_MIC},
      {"playback", VL_AUDIO_SOURCE_PLAYBACK},
      {"mic-unprocessed", VL_AUDIO_SOURCE_MIC_UNPROCESSED},
      {"mic-camcorder", VL_AUDIO_SOURCE_MIC_CAMCORDER},
      {"mic-voice-recognition", VL_AUDIO_SOURCE_MIC_VOICE_RECOGNITION},
      {"mic-voice-communication", VL_AUDIO_SOURCE_MIC_VOICE_COMMUNICATION},
      {"voice-call", VL_AUDIO_SOURCE_VOICE_CALL},
      {"voice-call-uplink", VL_AUDIO_SOURCE_VOICE_CALL_UPLINK},
      {"voice-call-downlink", VL_AUDIO_SOURCE_VOICE_CALL_DOWNLINK},
      {"voice-performance", VL_AUDIO_SOURCE_VOICE_PERFORMANCE},
  };
  if (!parse_word(s, words, source)) {
    LOGE(
        "Unsupported audio source: %s (expected output, mic, playback, mic-unprocessed, "
        "mic-camcorder, mic-voice-recognition, mic-voice-communication, voice-call, "
        "voice-call-uplink, voice-call-downlink, voice-performance)",
        s);
    return false;
  }
  return true;
}

const word<vl_record_format> record_format_words[] = {
    {"mp4", VL_RECORD_FORMAT_MP4},   {"mkv", VL_RECORD_FORMAT_MKV},   {"m4a", VL_RECORD_FORMAT_M4A},
    {"mka", VL_RECORD_FORMAT_MKA},   {"opus", VL_RECORD_FORMAT_OPUS}, {"aac", VL_RECORD_FORMAT_AAC},
    {"flac", VL_RECORD_FORMAT_FLAC}, {"wav", VL_RECORD_FORMAT_WAV},
};

bool parse_record_format(const char* s, vl_record_format* format) {
  if (!parse_word(s, record_format_words, format)) {
    LOGE("Unsupported record format: %s (expected mp4, mkv, m4a, mka, opus, aac, flac or wav)", s);
    return false;
  }
  return true;
}

bool parse_keyboard(const char* s, vl_keyboard_input_mode* mode) {
  static const word<vl_keyboard_input_mode> words[] = {
      {"disabled", VL_KEYBOARD_INPUT_MODE_DISABLED},
      {"sdk", VL_KEYBOARD_INPUT_MODE_SDK},
      {"uhid", VL_KEYBOARD_INPUT_MODE_UHID},
      {"aoa", VL_KEYBOARD_INPUT_MODE_AOA},
  };
  if (!parse_word(s, words, mode)) {
    LOGE("Unsupported keyboard: %s (expected disabled, sdk, uhid or aoa)", s);
    return false;
  }
  return true;
}

bool parse_mouse(const char* s, vl_mouse_input_mode* mode) {
  static const word<vl_mouse_input_mode> words[] = {
      {"disabled", VL_MOUSE_INPUT_MODE_DISABLED},
      {"sdk", VL_MOUSE_INPUT_MODE_SDK},
      {"uhid", VL_MOUSE_INPUT_MODE_UHID},
      {"aoa", VL_MOUSE_INPUT_MODE_AOA},
  };
  if (!parse_word(s, words, mode)) {
    LOGE("Unsupported mouse: %s (expected disabled, sdk, uhid or aoa)", s);
    return false;
  }
  return true;
}

bool parse_gamepad(const char* s, vl_gamepad_input_mode* mode) {
  static const word<vl_gamepad_input_mode> words[] = {
      {"disabled", VL_GAMEPAD_INPUT_MODE_DISABLED},
      {"uhid", VL_GAMEPAD_INPUT_MODE_UHID},
      {"aoa", VL_GAMEPAD_INPUT_MODE_AOA},
  };
  if (!parse_word(s, words, mode)) {
    LOGE("Unsupported gamepad: %s (expected disabled or aoa)", s);
    return false;
  }
  return true;
}

bool parse_camera_facing(const char* s, vl_camera_facing* facing) {
  static const word<vl_camera_facing> words[] = {
      {"front", VL_CAMERA_FACING_FRONT},
      {"back", VL_CAMERA_FACING_BACK},
      {"external", VL_CAMERA_FACING_EXTERNAL},
      {"", VL_CAMERA_FACING_ANY},
  };
  if (!parse_word(s, words, facing)) {
    LOGE("Unsupported camera facing: %s (expected front, back or external)", s);
    return false;
  }
  return true;
}

bool parse_display_ime_policy(const char* s, vl_display_ime_policy* policy) {
  static const word<vl_display_ime_policy> words[] = {
      {"local", VL_DISPLAY_IME_POLICY_LOCAL},
      {"fallback", VL_DISPLAY_IME_POLICY_FALLBACK},
      {"hide", VL_DISPLAY_IME_POLICY_HIDE},
  };
  if (!parse_word(s, words, policy)) {
    LOGE("Unsupported display IME policy: %s (expected local, fallback or hide)", s);
    return false;
  }
  return true;
}

bool parse_render_fit(const char* s, vl_render_fit* fit) {
  static const word<vl_render_fit> words[] = {
      {"letterbox", VL_RENDER_FIT_LETTERBOX},
      {"stretched", VL_RENDER_FIT_STRETCHED},
      {"unscaled", VL_RENDER_FIT_UNSCALED},
  };
  if (!parse_word(s, words, fit)) {
    LOGE("Unsupported render-fit: %s (expected letterbox, stretched or unscaled)", s);
    return false;
  }
  return true;
}

bool parse_pause_on_exit(const char* s, vl_pause_on_exit* mode) {
  static const word<vl_pause_on_exit> words[] = {
      {"true", VL_PAUSE_ON_EXIT_TRUE},
      {"false", VL_PAUSE_ON_EXIT_FALSE},
      {"if-error", VL_PAUSE_ON_EXIT_IF_ERROR},
  };
  if (!s) {
    *mode = VL_PAUSE_ON_EXIT_TRUE;
    return true;
  }
  if (!parse_word(s, words, mode)) {
    LOGE("Unsupported pause on exit mode: %s (expected true, false or if-error)", s);
    return false;
  }
  return true;
}

constexpr const char* ORIENTATION_EXPECTED = "expected 0, 90, 180, 270, flip0, flip90, flip180 or flip270";

std::optional<vl_orientation> orientation_from_text(const char* s) {
  for (unsigned o = 0; o < 8; ++o) {
    auto orientation = static_cast<vl_orientation>(o);
    if (std::strcmp(s, vl_orientation_get_name(orientation)) == 0) {
      return orientation;
    }
  }
  return std::nullopt;
}

bool parse_orientation(const char* s, vl_orientation* orientation) {
  std::optional<vl_orientation> o = orientation_from_text(s);
  if (!o) {
    LOGE("Unsupported orientation: %s (%s)", s, ORIENTATION_EXPECTED);
    return false;
  }
  *orientation = *o;
  return true;
}

bool parse_capture_orientation(const char* s, vl_orientation* orientation, vl_orientation_lock* lock) {
  if (*s == '\0') {
    LOGE("Capture orientation may not be empty (%s, possibly prefixed by '@')", ORIENTATION_EXPECTED);
    return false;
  }
  if (*s == '@') {
    if (s[1] == '\0') {
      *lock = VL_ORIENTATION_LOCKED_INITIAL;  // the orientation value stays as it is
      return true;
    }
    if (!parse_orientation(s + 1, orientation)) {
      return false;
    }
    *lock = VL_ORIENTATION_LOCKED_VALUE;
    return true;
  }
  if (!parse_orientation(s, orientation)) {
    return false;
  }
  *lock = VL_ORIENTATION_UNLOCKED;
  return true;
}

bool parse_shortcut_mods(const char* s, std::uint8_t* mods) {
  static const word<std::uint8_t> words[] = {
      {"lctrl", VL_SHORTCUT_MOD_LCTRL}, {"rctrl", VL_SHORTCUT_MOD_RCTRL},   {"lalt", VL_SHORTCUT_MOD_LALT},
      {"ralt", VL_SHORTCUT_MOD_RALT},   {"lsuper", VL_SHORTCUT_MOD_LSUPER}, {"rsuper", VL_SHORTCUT_MOD_RSUPER},
  };
  std::uint8_t result = 0;
  for (;;) {
    const char* comma = std::strchr(s, ',');
    std::size_t len = comma ? static_cast<std::size_t>(comma - s) : std::strlen(s);
    std::uint8_t bit = 0;
    for (const auto& w : words) {
      if (std::strlen(w.text) == len && std::strncmp(s, w.text, len) == 0) {
        bit = w.value;
        break;
      }
    }
    if (!bit) {
      int n = static_cast<int>(len);
      if (std::strchr(s, '+')) {
        LOGE("Shortcut mod combination with '+' is not supported anymore: '%.*s'", n, s);
      } else {
        LOGE(
            "Unknown modifier key: %.*s (must be one of: lctrl, rctrl, lalt, ralt, lsuper, "
            "rsuper)",
            n, s);
      }
      return false;
    }
    result |= bit;
    if (!comma) {
      break;
    }
    s = comma + 1;
  }
  *mods = result;
  return true;
}

bool parse_mouse_binding(char c, vl_mouse_binding* binding) {
  switch (c) {
    case '+':
      *binding = VL_MOUSE_BINDING_CLICK;
      return true;
    case '-':
      *binding = VL_MOUSE_BINDING_DISABLED;
      return true;
    case 'b':
      *binding = VL_MOUSE_BINDING_BACK;
      return true;
    case 'h':
      *binding = VL_MOUSE_BINDING_HOME;
      return true;
    case 's':
      *binding = VL_MOUSE_BINDING_APP_SWITCH;
      return true;
    case 'n':
      *binding = VL_MOUSE_BINDING_EXPAND_NOTIFICATION_PANEL;
      return true;
    default:
      LOGE("Invalid mouse binding: '%c' (expected '+', '-', 'b', 'h', 's' or 'n')", c);
      return false;
  }
}

bool parse_mouse_binding_set(const char* s, vl_mouse_binding_set* set) {
  return parse_mouse_binding(s[0], &set->right_click) && parse_mouse_binding(s[1], &set->middle_click) &&
         parse_mouse_binding(s[2], &set->click4) && parse_mouse_binding(s[3], &set->click5);
}

bool parse_mouse_bindings(const char* s, vl_mouse_bindings* bindings) {
  std::size_t len = std::strlen(s);
  if (len != 4 && !(len == 9 && s[4] == ':')) {
    LOGE(
        "Invalid mouse bindings: '%s' (expected 'xxxx' or 'xxxx:xxxx', with each 'x' being in "
        "{'+', '-', 'b', 'h', 's', 'n'})",
        s);
    return false;
  }
  if (!parse_mouse_binding_set(s, &bindings->pri)) {
    return false;
  }
  if (len == 9) {
    return parse_mouse_binding_set(s + 5, &bindings->sec);
  }
  bindings->sec = bindings->pri;
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool parse_background_color(const char* s, std::uint32_t* color) {
  if (*s == '#') {
    ++s;
  }
  std::size_t len = std::strlen(s);
  if (len != 3 && len != 6) {
    LOGE("Invalid hexadecimal color code (expected #RGB or #RRGGBB): %s", s);
    return false;
  }
  int digits[6];
  for (std::size_t i = 0; i < len; ++i) {
    digits[i] = hex_digit(s[i]);
    if (digits[i] < 0) {
      LOGE("Invalid hexadecimal color code: %s", s);
      return false;
    }
  }
  std::uint32_t rgb = 0;
  for (int c = 0; c < 3; ++c) {
    int channel = len == 6 ? digits[2 * c] * 16 + digits[2 * c + 1] : digits[c] * 17;
    rgb = (rgb << 8) | static_cast<std::uint32_t>(channel);
  }
  *color = rgb;
  return true;
}

bool set_key_inject_mode(vl_options* opts, vl_key_inject_mode mode) {
  if (opts->key_inject_mode != VL_KEY_INJECT_MODE_MIXED) {
    LOGE("--prefer-text is incompatible with --raw-key-events");
    return false;
  }
  opts->key_inject_mode = mode;
  return true;
}

// ---- option handling ---------------------------------------------------------------------

// Options without an argument that set one field.
struct switch_option {
  int code;
  bool vl_options::*field;
  bool value;
};
constexpr switch_option switch_options[] = {
    {'d', &vl_options::select_usb, true},
    {'e', &vl_options::select_tcpip, true},
    {'f', &vl_options::fullscreen, true},
    {'n', &vl_options::control, false},
    {'S', &vl_options::turn_screen_off, true},
    {'t', &vl_options::show_touches, true},
    {'w', &vl_options::stay_awake, true},
    {'x', &vl_options::flex_display, true},
    {OPT_ALWAYS_ON_TOP, &vl_options::always_on_top, true},
    {OPT_WINDOW_BORDERLESS, &vl_options::window_borderless, true},
    {OPT_NO_MIPMAPS, &vl_options::mipmaps, false},
    {OPT_NO_KEY_REPEAT, &vl_options::forward_key_repeat, false},
    {OPT_FORCE_ADB_FORWARD, &vl_options::force_adb_forward, true},
    {OPT_DISABLE_SCREENSAVER, &vl_options::disable_screensaver, true},
    {OPT_LEGACY_PASTE, &vl_options::legacy_paste, true},
    {OPT_POWER_OFF_ON_CLOSE, &vl_options::power_off_on_close, true},
    {OPT_NO_CLIPBOARD_AUTOSYNC, &vl_options::clipboard_autosync, false},
    {OPT_NO_DOWNSIZE_ON_ERROR, &vl_options::downsize_on_error, false},
    {OPT_NO_VIDEO, &vl_options::video, false},
    {OPT_NO_AUDIO, &vl_options::audio, false},
    {OPT_NO_CLEANUP, &vl_options::cleanup, false},
    {OPT_NO_POWER_ON, &vl_options::power_on, false},
    {OPT_PRINT_FPS, &vl_options::start_fps_counter, true},
    {OPT_OTG, &vl_options::otg, true},
    {OPT_NO_VIDEO_PLAYBACK, &vl_options::video_playback, false},
    {OPT_NO_AUDIO_PLAYBACK, &vl_options::audio_playback, false},
    {OPT_KILL_ADB_ON_CLOSE, &vl_options::kill_adb_on_close, true},
    {OPT_CAMERA_HIGH_SPEED, &vl_options::camera_high_speed, true},
    {OPT_CAMERA_TORCH, &vl_options::camera_torch, true},
    {OPT_REQUIRE_AUDIO, &vl_options::require_audio, true},
    {OPT_NO_WINDOW, &vl_options::window, false},
    {OPT_NO_MOUSE_HOVER, &vl_options::mouse_hover, false},
    {OPT_AUDIO_DUP, &vl_options::audio_dup, true},
    {OPT_NO_VD_DESTROY_CONTENT, &vl_options::vd_destroy_content, false},
    {OPT_NO_VD_SYSTEM_DECORATIONS, &vl_options::vd_system_decorations, false},
    {OPT_KEEP_ACTIVE, &vl_options::keep_active, true},
    {OPT_NO_WINDOW_ASPECT_RATIO_LOCK, &vl_options::window_aspect_ratio_lock, false},
};

// Options whose argument is kept as given (it points into argv).
struct text_option {
  int code;
  const char* vl_options::*field;
};
constexpr text_option text_options[] = {
    {'r', &vl_options::record_filename},
    {'s', &vl_options::serial},
    {OPT_CROP, &vl_options::crop},
    {OPT_MAX_FPS, &vl_options::max_fps},
    {OPT_ANGLE, &vl_options::angle},
    {OPT_WINDOW_TITLE, &vl_options::window_title},
    {OPT_PUSH_TARGET, &vl_options::push_target},
    {OPT_RENDER_DRIVER, &vl_options::render_driver},
    {OPT_VIDEO_CODEC_OPTIONS, &vl_options::video_codec_options},
    {OPT_AUDIO_CODEC_OPTIONS, &vl_options::audio_codec_options},
    {OPT_VIDEO_ENCODER, &vl_options::video_encoder},
    {OPT_AUDIO_ENCODER, &vl_options::audio_encoder},
    {OPT_CAMERA_ID, &vl_options::camera_id},
    {OPT_CAMERA_SIZE, &vl_options::camera_size},
    {OPT_CAMERA_AR, &vl_options::camera_ar},
    {OPT_CAMERA_ZOOM, &vl_options::camera_zoom},
    {OPT_START_APP, &vl_options::start_app},
};

// Options that ask for one of the listings.
struct list_option {
  int code;
  std::uint8_t bit;
};
constexpr list_option list_options[] = {
    {OPT_LIST_ENCODERS, VL_OPTION_LIST_ENCODERS}, {OPT_LIST_DISPLAYS, VL_OPTION_LIST_DISPLAYS},
    {OPT_LIST_CAMERAS, VL_OPTION_LIST_CAMERAS},   {OPT_LIST_CAMERA_SIZES, VL_OPTION_LIST_CAMERA_SIZES},
    {OPT_LIST_APPS, VL_OPTION_LIST_APPS},
};

bool parse_display_id(const char* s, std::uint32_t* id) {
  long value;
  if (!parse_integer_arg(s, &value, false, 0, 0x7FFFFFFF, "display id")) {
    return false;
  }
  *id = static_cast<std::uint32_t>(value);
  return true;
}

bool parse_orientations(const char* s, vl_options* o) {
  vl_orientation orientation;
  if (!parse_orientation(s, &orientation)) {
    return false;
  }
  o->display_orientation = orientation;
  o->record_orientation = orientation;
  return true;
}

bool parse_tunnel_host(const char* s, std::uint32_t* host) {
  std::optional<std::uint32_t> value = net_parse_ipv4(s);
  if (!value) {
    return false;
  }
  *host = *value;
  return true;
}

// Options that convert their argument, or set more than one field; false after logging why.
struct converted_option {
  int code;
  bool (*apply)(vistrel_cli_args* args, const char* value);
};
constexpr converted_option converted_options[] = {
    {'b', [](vistrel_cli_args* a, const char* v) { return parse_bit_rate(v, &a->opts.video_bit_rate); }},
    {'h',
     [](vistrel_cli_args* a, const char*) {
       a->help = true;
       return true;
     }},
    {'v',
     [](vistrel_cli_args* a, const char*) {
       a->version = true;
       return true;
     }},
    {'K',
     [](vistrel_cli_args* a, const char*) {
       a->opts.keyboard_input_mode = VL_KEYBOARD_INPUT_MODE_UHID_OR_AOA;
       return true;
     }},
    {'M',
     [](vistrel_cli_args* a, const char*) {
       a->opts.mouse_input_mode = VL_MOUSE_INPUT_MODE_UHID_OR_AOA;
       return true;
     }},
    {'G',
     [](vistrel_cli_args* a, const char*) {
       a->opts.gamepad_input_mode = VL_GAMEPAD_INPUT_MODE_UHID_OR_AOA;
       return true;
     }},
    {'N',
     [](vistrel_cli_args* a, const char*) {
       a->opts.video_playback = false;
       a->opts.audio_playback = false;
       return true;
     }},
    {'m', [](vistrel_cli_args* a, const char* v) { return parse_u16(v, &a->opts.max_size, "max size"); }},
    {'p', [](vistrel_cli_args* a, const char* v) { return parse_port_range(v, &a->opts.port_range); }},
    {'V', [](vistrel_cli_args* a, const char* v) { return parse_log_level(v, &a->opts.log_level); }},
    {OPT_AUDIO_BIT_RATE, [](vistrel_cli_args* a, const char* v) { return parse_bit_rate(v, &a->opts.audio_bit_rate); }},
    {OPT_BACKGROUND_COLOR,
     [](vistrel_cli_args* a, const char* v) { return parse_background_color(v, &a->opts.background_color); }},
    {OPT_DISPLAY_ID, [](vistrel_cli_args* a, const char* v) { return parse_display_id(v, &a->opts.display_id); }},
    {OPT_RECORD_FORMAT,
     [](vistrel_cli_args* a, const char* v) { return parse_record_format(v, &a->opts.record_format); }},
    {OPT_KEYBOARD, [](vistrel_cli_args* a, const char* v) { return parse_keyboard(v, &a->opts.keyboard_input_mode); }},
    {OPT_MOUSE, [](vistrel_cli_args* a, const char* v) { return parse_mouse(v, &a->opts.mouse_input_mode); }},
    {OPT_GAMEPAD, [](vistrel_cli_args* a, const char* v) { return parse_gamepad(v, &a->opts.gamepad_input_mode); }},
    {OPT_MOUSE_BIND,
     [](vistrel_cli_args* a, const char* v) { return parse_mouse_bindings(v, &a->opts.mouse_bindings); }},
    {OPT_WINDOW_X, [](vistrel_cli_args* a, const char* v) { return parse_window_position(v, &a->opts.window_x); }},
    {OPT_WINDOW_Y, [](vistrel_cli_args* a, const char* v) { return parse_window_position(v, &a->opts.window_y); }},
    {OPT_WINDOW_WIDTH,
     [](vistrel_cli_args* a, const char* v) { return parse_u16(v, &a->opts.window_width, "window dimension"); }},
    {OPT_WINDOW_HEIGHT,
     [](vistrel_cli_args* a, const char* v) { return parse_u16(v, &a->opts.window_height, "window dimension"); }},
    {OPT_PREFER_TEXT,
     [](vistrel_cli_args* a, const char*) { return set_key_inject_mode(&a->opts, VL_KEY_INJECT_MODE_TEXT); }},
    {OPT_RAW_KEY_EVENTS,
     [](vistrel_cli_args* a, const char*) { return set_key_inject_mode(&a->opts, VL_KEY_INJECT_MODE_RAW); }},
    {OPT_DISPLAY_ORIENTATION,
     [](vistrel_cli_args* a, const char* v) { return parse_orientation(v, &a->opts.display_orientation); }},
    {OPT_RECORD_ORIENTATION,
     [](vistrel_cli_args* a, const char* v) { return parse_orientation(v, &a->opts.record_orientation); }},
    {OPT_ORIENTATION, [](vistrel_cli_args* a, const char* v) { return parse_orientations(v, &a->opts); }},
    {OPT_CAPTURE_ORIENTATION,
     [](vistrel_cli_args* a, const char* v) {
       return parse_capture_orientation(v, &a->opts.capture_orientation, &a->opts.capture_orientation_lock);
     }},
    {OPT_SHORTCUT_MOD,
     [](vistrel_cli_args* a, const char* v) { return parse_shortcut_mods(v, &a->opts.shortcut_mods); }},
    {OPT_DISPLAY_IME_POLICY,
     [](vistrel_cli_args* a, const char* v) { return parse_display_ime_policy(v, &a->opts.display_ime_policy); }},
    {OPT_TCPIP,
     [](vistrel_cli_args* a, const char* v) {
       a->opts.tcpip = true;
       // "--tcpip=" names no address, like --tcpip alone.
       a->opts.tcpip_dst = v && *v ? v : nullptr;
       return true;
     }},
    {OPT_RENDER_FIT, [](vistrel_cli_args* a, const char* v) { return parse_render_fit(v, &a->opts.render_fit); }},
    {OPT_VIDEO_CODEC, [](vistrel_cli_args* a, const char* v) { return parse_video_codec(v, &a->opts.video_codec); }},
    {OPT_AUDIO_CODEC, [](vistrel_cli_args* a, const char* v) { return parse_audio_codec(v, &a->opts.audio_codec); }},
    {OPT_V4L2_SINK,
     [](vistrel_cli_args*, const char*) {
       LOGE("V4L2 (--v4l2-sink) is disabled (or unsupported on this platform).");
       return false;
     }},
    {OPT_V4L2_BUFFER,
     [](vistrel_cli_args*, const char*) {
       LOGE("V4L2 (--v4l2-buffer) is disabled (or unsupported on this platform).");
       return false;
     }},
    {OPT_VIDEO_BUFFER,
     [](vistrel_cli_args* a, const char* v) {
       return parse_ms_to_tick(v, &a->opts.video_buffer, 3600000, "buffering time");
     }},
    {OPT_AUDIO_BUFFER,
     [](vistrel_cli_args* a, const char* v) {
       return parse_ms_to_tick(v, &a->opts.audio_buffer, 3600000, "buffering time");
     }},
    {OPT_AUDIO_OUTPUT_BUFFER,
     [](vistrel_cli_args* a, const char* v) {
       return parse_ms_to_tick(v, &a->opts.audio_output_buffer, 1000, "audio output buffer");
     }},
    {OPT_TIME_LIMIT, [](vistrel_cli_args* a,
                        const char* v) { return parse_sec_to_tick(v, &a->opts.time_limit, 0x7FFFFFFF, "time limit"); }},
    {OPT_SCREEN_OFF_TIMEOUT,
     [](vistrel_cli_args* a, const char* v) {
       return parse_sec_to_tick(v, &a->opts.screen_off_timeout, 0x7FFFFFFF / 1000, "screen off timeout");
     }},
    {OPT_PAUSE_ON_EXIT, [](vistrel_cli_args* a, const char* v) { return parse_pause_on_exit(v, &a->pause_on_exit); }},
    {OPT_TUNNEL_HOST, [](vistrel_cli_args* a, const char* v) { return parse_tunnel_host(v, &a->opts.tunnel_host); }},
    {OPT_TUNNEL_PORT, [](vistrel_cli_args* a, const char* v) { return parse_u16(v, &a->opts.tunnel_port, "port"); }},
    {OPT_AUDIO_SOURCE, [](vistrel_cli_args* a, const char* v) { return parse_audio_source(v, &a->opts.audio_source); }},
    {OPT_CAMERA_FACING,
     [](vistrel_cli_args* a, const char* v) { return parse_camera_facing(v, &a->opts.camera_facing); }},
    {OPT_CAMERA_FPS,
     [](vistrel_cli_args* a, const char* v) { return parse_u16(v, &a->opts.camera_fps, "camera fps"); }},
    {OPT_VIDEO_SOURCE, [](vistrel_cli_args* a, const char* v) { return parse_video_source(v, &a->opts.video_source); }},
    {OPT_NEW_DISPLAY,
     [](vistrel_cli_args* a, const char* v) {
       a->opts.new_display = v ? v : "";
       return true;
     }},
    {OPT_MIN_SIZE_ALIGNMENT,
     [](vistrel_cli_args* a, const char* v) { return parse_min_size_alignment(v, &a->opts.min_size_alignment); }},
};

}  // namespace

// The format named by the text after the last "." of a file name.
std::optional<vl_record_format> vl_cli_record_format_from_filename(const char* filename) {
  const char* dot = std::strrchr(filename, '.');
  vl_record_format format;
  if (!dot || !parse_word(dot + 1, record_format_words, &format)) {
    return std::nullopt;
  }
  return format;
}

bool vl_cli_handle_option(vistrel_cli_args* args, int c, const char* optarg) {
  for (const switch_option& option : switch_options) {
    if (option.code == c) {
      args->opts.*option.field = option.value;
      return true;
    }
  }
  for (const text_option& option : text_options) {
    if (option.code == c) {
      args->opts.*option.field = optarg;
      return true;
    }
  }
  for (const list_option& option : list_options) {
    if (option.code == c) {
      args->opts.list |= option.bit;
      return true;
    }
  }
  for (const converted_option& option : converted_options) {
    if (option.code == c) {
      return option.apply(args, optarg);
    }
  }
  return false;  // every value the scanner yields has a row above
}

}  // namespace kxmirror
