#pragma once
// CastOptions: the mirroring options of one cast, as the screen-mirror page sends them
// (an object with snake_case keys, or an array in field order), and the mirroring client's
// command line made from them.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/shell/args.h"

namespace mykestrix::android {

struct CastOptions {
  std::optional<std::string> serial;
  std::optional<std::uint32_t> max_size = 1920;
  std::optional<std::uint32_t> bit_rate = 8;
  std::optional<std::uint32_t> max_fps = 60;
  std::optional<std::uint32_t> rotation = 0;
  bool no_audio = false;
  bool stay_awake = true;
  bool show_touches = false;
  bool fullscreen = false;
  bool always_on_top = false;
  bool borderless = false;
  bool no_control = false;
  bool turn_screen_off = false;
  std::optional<std::string> record_path;
  std::optional<std::string> video_codec;
  std::optional<std::string> video_source;
  std::optional<std::uint32_t> display_orientation;
  std::optional<std::string> crop;
  std::optional<std::string> audio_codec;
  std::optional<std::string> audio_source;
  std::optional<std::string> audio_bit_rate;
  std::optional<std::uint32_t> audio_buffer;
  bool audio_dup = false;
  std::optional<std::uint32_t> display_id;
  std::optional<std::string> new_display;
  std::optional<std::string> window_title;
  std::optional<std::int32_t> window_x;
  std::optional<std::int32_t> window_y;
  std::optional<std::uint32_t> window_width;
  std::optional<std::uint32_t> window_height;
  std::optional<std::string> keyboard_mode;
  std::optional<std::string> mouse_mode;
  std::optional<std::string> gamepad_mode;
  bool prefer_text = false;
  bool no_key_repeat = false;
  std::optional<std::string> record_format;
  std::optional<std::uint32_t> record_orientation;
  std::optional<std::string> camera_id;
  std::optional<std::string> camera_facing;
  std::optional<std::string> camera_size;
  std::optional<std::uint32_t> camera_fps;
  bool power_off_on_close = false;
  bool no_power_on = false;
  bool print_fps = false;
  bool no_clipboard_autosync = false;
  bool no_video_playback = false;
  bool no_audio_playback = false;
  std::optional<std::uint32_t> time_limit;
  std::optional<std::string> push_target;
  std::optional<std::string> start_app;
  bool otg_mode = false;
  std::optional<std::string> tcpip;
  bool force_adb_forward = false;

  bool operator==(const CastOptions&) const = default;
};

inline constexpr std::size_t CAST_OPTION_FIELD_COUNT = 53;

// The object form: known keys are read by their field's kind, unknown keys are skipped,
// absent keys keep their defaults. Fails with the JSON reader's text.
std::expected<CastOptions, std::string> deserialize_cast_options(const nlohmann::json& object);
// An object, or an array read by field position; anything else fails.
std::expected<CastOptions, std::string> read_cast_options(const nlohmann::json& value);

// The mirroring client's arguments for these options, in the client's expected order.
// "-w" is left out when the options also ask for no control or OTG mode: the client refuses
// to keep a device awake it does not control, and would exit at once.
std::vector<std::string> mirror_client_args(const CastOptions& options);

}  // namespace mykestrix::android

template <>
struct mykestrix::shell::ArgReader<mykestrix::android::CastOptions> {
  static std::expected<mykestrix::android::CastOptions, std::string> read(const nlohmann::json& v) {
    return mykestrix::android::read_cast_options(v);
  }
};
