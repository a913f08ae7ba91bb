#include "options.h"

#include "util/log.h"

namespace kxmirror {

const vl_options vistrel_options_default = {
    .serial = nullptr,
    .crop = nullptr,
    .record_filename = nullptr,
    .window_title = nullptr,
    .push_target = nullptr,
    .render_driver = nullptr,
    .video_codec_options = nullptr,
    .audio_codec_options = nullptr,
    .video_encoder = nullptr,
    .audio_encoder = nullptr,
    .camera_id = nullptr,
    .camera_size = nullptr,
    .camera_ar = nullptr,
    .camera_zoom = nullptr,
    .camera_fps = 0,
    .log_level = VL_LOG_LEVEL_INFO,
    .video_codec = VL_CODEC_H264,
    .audio_codec = VL_CODEC_OPUS,
    .video_source = VL_VIDEO_SOURCE_DISPLAY,
    .audio_source = VL_AUDIO_SOURCE_AUTO,
    .record_format = VL_RECORD_FORMAT_AUTO,
    .keyboard_input_mode = VL_KEYBOARD_INPUT_MODE_AUTO,
    .mouse_input_mode = VL_MOUSE_INPUT_MODE_AUTO,
    .gamepad_input_mode = VL_GAMEPAD_INPUT_MODE_DISABLED,
    .mouse_bindings =
        {
            .pri = {VL_MOUSE_BINDING_AUTO, VL_MOUSE_BINDING_AUTO, VL_MOUSE_BINDING_AUTO, VL_MOUSE_BINDING_AUTO},
            .sec = {VL_MOUSE_BINDING_AUTO, VL_MOUSE_BINDING_AUTO, VL_MOUSE_BINDING_AUTO, VL_MOUSE_BINDING_AUTO},
        },
    .camera_facing = VL_CAMERA_FACING_ANY,
    .port_range = {.first = 27183, .last = 27199},
    .tunnel_host = 0,
    .tunnel_port = 0,
    .shortcut_mods = VL_SHORTCUT_MOD_LALT | VL_SHORTCUT_MOD_LSUPER,
    .min_size_alignment = 1,
    .max_size = 0,
    .video_bit_rate = 0,
    .audio_bit_rate = 0,
    .max_fps = nullptr,
    .angle = nullptr,
    .capture_orientation = VL_ORIENTATION_0,
    .capture_orientation_lock = VL_ORIENTATION_UNLOCKED,
    .display_orientation = VL_ORIENTATION_0,
    .record_orientation = VL_ORIENTATION_0,
    .display_ime_policy = VL_DISPLAY_IME_POLICY_UNDEFINED,
    .render_fit = VL_RENDER_FIT_AUTO,
    .window_x = VL_WINDOW_POSITION_UNDEFINED,
    .window_y = VL_WINDOW_POSITION_UNDEFINED,
    .window_width = 0,
    .window_height = 0,
    .display_id = 0,
    .background_color = 0x222222,
    .video_buffer = 0,
    .audio_buffer = -1,
    .audio_output_buffer = VL_TICK_FROM_MS(10),
    .time_limit = 0,
    .screen_off_timeout = -1,
    .otg = false,
    .show_touches = false,
    .fullscreen = false,
    .always_on_top = false,
    .control = true,
    .video_playback = true,
    .audio_playback = true,
    .turn_screen_off = false,
    .key_inject_mode = VL_KEY_INJECT_MODE_MIXED,
    .window_aspect_ratio_lock = true,
    .window_borderless = false,
    .mipmaps = true,
    .stay_awake = false,
    .force_adb_forward = false,
    .disable_screensaver = false,
    .forward_key_repeat = true,
    .legacy_paste = false,
    .power_off_on_close = false,
    .clipboard_autosync = true,
    .downsize_on_error = true,
    .tcpip = false,
    .tcpip_dst = nullptr,
    .select_usb = false,
    .select_tcpip = false,
    .cleanup = true,
    .start_fps_counter = false,
    .power_on = true,
    .video = true,
    .audio = true,
    .require_audio = false,
    .kill_adb_on_close = false,
    .camera_high_speed = false,
    .list = 0,
    .window = true,
    .mouse_hover = true,
    .audio_dup = false,
    .new_display = nullptr,
    .start_app = nullptr,
    .vd_destroy_content = true,
    .vd_system_decorations = true,
    .camera_torch = false,
    .keep_active = false,
    .flex_display = false,
};

const char* vl_orientation_get_name(vl_orientation o) {
  static const char* const names[] = {"0", "90", "180", "270", "flip0", "flip90", "flip180", "flip270"};
  return names[o & 7];
}

vl_orientation vl_orientation_apply(vl_orientation src, vl_orientation transform) {
  unsigned src_rotation = src & 3;
  unsigned transform_rotation = transform & 3;
  bool src_flip = (src & 4) != 0;
  bool transform_flip = (transform & 4) != 0;

  // Flipping after a quarter turn equals flipping first and turning the other way, so a
  // flipped transform of a quarter-turned source adds a half turn.
  unsigned rotation = src_rotation + transform_rotation;
  if (transform_flip && (src_rotation & 1)) {
    rotation += 2;
  }
  bool flip = src_flip != transform_flip;
  return static_cast<vl_orientation>((rotation & 3) | (flip ? 4 : 0));
}

}  // namespace kxmirror
