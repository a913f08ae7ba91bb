#include "android/cast_options.h"

#include <array>
#include <string_view>
#include <variant>

#include <fmt/format.h>

namespace mykestrix::android {
namespace {

using Text = std::optional<std::string> CastOptions::*;
using Unsigned = std::optional<std::uint32_t> CastOptions::*;
using Signed = std::optional<std::int32_t> CastOptions::*;
using Flag = bool CastOptions::*;

struct Field {
  std::string_view key;
  std::variant<Text, Unsigned, Signed, Flag> member;
};

// Declared order: the array form reads element k into field k.
constexpr std::array<Field, CAST_OPTION_FIELD_COUNT> FIELDS{{
    {"serial", &CastOptions::serial},
    {"max_size", &CastOptions::max_size},
    {"bit_rate", &CastOptions::bit_rate},
    {"max_fps", &CastOptions::max_fps},
    {"rotation", &CastOptions::rotation},
    {"no_audio", &CastOptions::no_audio},
    {"stay_awake", &CastOptions::stay_awake},
    {"show_touches", &CastOptions::show_touches},
    {"fullscreen", &CastOptions::fullscreen},
    {"always_on_top", &CastOptions::always_on_top},
    {"borderless", &CastOptions::borderless},
    {"no_control", &CastOptions::no_control},
    {"turn_screen_off", &CastOptions::turn_screen_off},
    {"record_path", &CastOptions::record_path},
    {"video_codec", &CastOptions::video_codec},
    {"video_source", &CastOptions::video_source},
    {"display_orientation", &CastOptions::display_orientation},
    {"crop", &CastOptions::crop},
    {"audio_codec", &CastOptions::audio_codec},
    {"audio_source", &CastOptions::audio_source},
    {"audio_bit_rate", &CastOptions::audio_bit_rate},
    {"audio_buffer", &CastOptions::audio_buffer},
    {"audio_dup", &CastOptions::audio_dup},
    {"display_id", &CastOptions::display_id},
    {"new_display", &CastOptions::new_display},
    {"window_title", &CastOptions::window_title},
    {"window_x", &CastOptions::window_x},
    {"window_y", &CastOptions::window_y},
    {"window_width", &CastOptions::window_width},
    {"window_height", &CastOptions::window_height},
    {"keyboard_mode", &CastOptions::keyboard_mode},
    {"mouse_mode", &CastOptions::mouse_mode},
    {"gamepad_mode", &CastOptions::gamepad_mode},
    {"prefer_text", &CastOptions::prefer_text},
    {"no_key_repeat", &CastOptions::no_key_repeat},
    {"record_format", &CastOptions::record_format},
    {"record_orientation", &CastOptions::record_orientation},
    {"camera_id", &CastOptions::camera_id},
    {"camera_facing", &CastOptions::camera_facing},
    {"camera_size", &CastOptions::camera_size},
    {"camera_fps", &CastOptions::camera_fps},
    {"power_off_on_close", &CastOptions::power_off_on_close},
    {"no_power_on", &CastOptions::no_power_on},
    {"print_fps", &CastOptions::print_fps},
    {"no_clipboard_autosync", &CastOptions::no_clipboard_autosync},
    {"no_video_playback", &CastOptions::no_video_playback},
    {"no_audio_playback", &CastOptions::no_audio_playback},
    {"time_limit", &CastOptions::time_limit},
    {"push_target", &CastOptions::push_target},
    {"start_app", &CastOptions::start_app},
    {"otg_mode", &CastOptions::otg_mode},
    {"tcpip", &CastOptions::tcpip},
    {"force_adb_forward", &CastOptions::force_adb_forward},
}};

// Reads one value into its field by the field's kind; the text is the reader's.
std::expected<void, std::string> read_field(const Field& field, const nlohmann::json& value, CastOptions& into) {
  return std::visit(
      [&](auto member) -> std::expected<void, std::string> {
        using Value = std::remove_reference_t<decltype(into.*member)>;
        auto read = shell::ArgReader<Value>::read(value);
        if (!read) return std::unexpected(read.error());
        into.*member = std::move(*read);
        return {};
      },
      field.member);
}

const Field* find_field(std::string_view key) {
  for (const Field& field : FIELDS)
    if (field.key == key) return &field;
  return nullptr;
}

void add_number(std::vector<std::string>& args, std::string_view option, std::int64_t value) {
  args.emplace_back(option);
  args.push_back(std::to_string(value));
}

void add_text(std::vector<std::string>& args, std::string_view option, const std::optional<std::string>& value) {
  if (!value) return;
  args.emplace_back(option);
  args.push_back(*value);
}

void add_unsigned(std::vector<std::string>& args, std::string_view option, const std::optional<std::uint32_t>& value) {
  if (value) add_number(args, option, *value);
}

void add_flag(std::vector<std::string>& args, std::string_view option, bool value) {
  if (value) args.emplace_back(option);
}

}  // namespace

std::expected<CastOptions, std::string> deserialize_cast_options(const nlohmann::json& object) {
  CastOptions options;
  for (const auto& [key, value] : object.items()) {
    const Field* field = find_field(key);
    if (!field) continue;
    if (auto read = read_field(*field, value, options); !read) return std::unexpected(read.error());
  }
  return options;
}

std::expected<CastOptions, std::string> read_cast_options(const nlohmann::json& value) {
  if (value.is_object()) return deserialize_cast_options(value);
  if (!value.is_array()) return std::unexpected(shell::invalid_type(value, "struct CastOptions"));
  CastOptions options;
  for (std::size_t k = 0; k < value.size() && k < FIELDS.size(); ++k) {
    if (auto read = read_field(FIELDS[k], value[k], options); !read) return std::unexpected(read.error());
  }
  if (value.size() > FIELDS.size())
    return std::unexpected(fmt::format("invalid length {}, expected fewer elements in array", value.size()));
  return options;
}

std::vector<std::string> mirror_client_args(const CastOptions& o) {
  std::vector<std::string> args;
  if (o.tcpip) {
    args.push_back(o.tcpip->empty() ? std::string("--tcpip") : "--tcpip=" + *o.tcpip);
  } else if (o.serial) {
    args.emplace_back("-s");
    args.push_back(*o.serial);
  }
  add_unsigned(args, "-m", o.max_size);
  if (o.bit_rate) {
    args.emplace_back("-b");
    args.push_back(std::to_string(*o.bit_rate) + "M");
  }
  add_unsigned(args, "--max-fps", o.max_fps);
  // A quarter-turn count; the product wraps as the 32-bit field it is.
  if (o.rotation && *o.rotation != 0) add_number(args, "--display-orientation", std::uint32_t(*o.rotation * 90u));
  add_text(args, "--video-codec", o.video_codec);
  add_text(args, "--video-source", o.video_source);
  if (o.display_orientation && *o.display_orientation != 0)
    add_number(args, "--display-orientation", *o.display_orientation);
  add_text(args, "--crop", o.crop);
  add_flag(args, "--no-audio", o.no_audio);
  add_text(args, "--audio-codec", o.audio_codec);
  add_text(args, "--audio-source", o.audio_source);
  add_text(args, "--audio-bit-rate", o.audio_bit_rate);
  add_unsigned(args, "--audio-buffer", o.audio_buffer);
  add_flag(args, "--audio-dup", o.audio_dup);
  add_flag(args, "-w", o.stay_awake && !o.no_control && !o.otg_mode);
  add_flag(args, "-t", o.show_touches);
  add_flag(args, "-f", o.fullscreen);
  add_flag(args, "--always-on-top", o.always_on_top);
  add_flag(args, "--window-borderless", o.borderless);
  add_unsigned(args, "--display-id", o.display_id);
  if (o.new_display)
    args.push_back(o.new_display->empty() ? std::string("--new-display") : "--new-display=" + *o.new_display);
  add_text(args, "--window-title", o.window_title);
  if (o.window_x) add_number(args, "--window-x", *o.window_x);
  if (o.window_y) add_number(args, "--window-y", *o.window_y);
  add_unsigned(args, "--window-width", o.window_width);
  add_unsigned(args, "--window-height", o.window_height);
  add_flag(args, "-n", o.no_control);
  add_flag(args, "-S", o.turn_screen_off);
  add_text(args, "--keyboard", o.keyboard_mode);
  add_text(args, "--mouse", o.mouse_mode);
  add_text(args, "--gamepad", o.gamepad_mode);
  add_flag(args, "--prefer-text", o.prefer_text);
  add_flag(args, "--no-key-repeat", o.no_key_repeat);
  add_text(args, "-r", o.record_path);
  add_text(args, "--record-format", o.record_format);
  add_unsigned(args, "--record-orientation", o.record_orientation);
  add_text(args, "--camera-id", o.camera_id);
  add_text(args, "--camera-facing", o.camera_facing);
  add_text(args, "--camera-size", o.camera_size);
  add_unsigned(args, "--camera-fps", o.camera_fps);
  add_flag(args, "--power-off-on-close", o.power_off_on_close);
  add_flag(args, "--no-power-on", o.no_power_on);
  add_flag(args, "--print-fps", o.print_fps);
  add_flag(args, "--no-clipboard-autosync", o.no_clipboard_autosync);
  add_flag(args, "--no-video-playback", o.no_video_playback);
  add_flag(args, "--no-audio-playback", o.no_audio_playback);
  add_unsigned(args, "--time-limit", o.time_limit);
  add_text(args, "--push-target", o.push_target);
  add_text(args, "--start-app", o.start_app);
  add_flag(args, "--otg", o.otg_mode);
  add_flag(args, "--force-adb-forward", o.force_adb_forward);
  return args;
}

}  // namespace mykestrix::android
