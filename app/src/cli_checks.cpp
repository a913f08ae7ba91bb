#include "cli_checks.h"

#include <cstring>
#include <optional>

#include "cli_convert.h"
#include "util/log.h"

namespace kxmirror {

namespace {

// ---- checks after scanning ---------------------------------------------------------------

bool check_device_selectors(const vl_options* o) {
  int selectors = !!o->serial + !!o->tcpip_dst + o->select_usb + o->select_tcpip;
  if (selectors > 1) {
    LOGE(
        "At most one device selector option may be passed, among:\n"
        "  --serial (-s)\n"
        "  --select-usb (-d)\n"
        "  --select-tcpip (-e)\n"
        "  --tcpip=<addr> (with an argument)");
    return false;
  }
  return true;
}

bool resolve_input_modes(vl_options* o) {
  if (o->keyboard_input_mode == VL_KEYBOARD_INPUT_MODE_AUTO) {
    o->keyboard_input_mode = o->otg ? VL_KEYBOARD_INPUT_MODE_AOA : VL_KEYBOARD_INPUT_MODE_SDK;
  } else if (o->keyboard_input_mode == VL_KEYBOARD_INPUT_MODE_UHID_OR_AOA) {
    o->keyboard_input_mode = o->otg ? VL_KEYBOARD_INPUT_MODE_AOA : VL_KEYBOARD_INPUT_MODE_UHID;
  }

  if (o->mouse_input_mode == VL_MOUSE_INPUT_MODE_AUTO) {
    if (o->otg) {
      o->mouse_input_mode = VL_MOUSE_INPUT_MODE_AOA;
    } else if (!o->video_playback) {
      LOGI("No video mirroring, SDK mouse disabled");
      o->mouse_input_mode = VL_MOUSE_INPUT_MODE_DISABLED;
    } else {
      o->mouse_input_mode = VL_MOUSE_INPUT_MODE_SDK;
    }
  } else if (o->mouse_input_mode == VL_MOUSE_INPUT_MODE_UHID_OR_AOA) {
    o->mouse_input_mode = o->otg ? VL_MOUSE_INPUT_MODE_AOA : VL_MOUSE_INPUT_MODE_UHID;
  } else if (o->mouse_input_mode == VL_MOUSE_INPUT_MODE_SDK && !o->video_playback) {
    LOGE("SDK mouse mode requires video playback. Try --mouse=uhid.");
    return false;
  }

  if (o->gamepad_input_mode == VL_GAMEPAD_INPUT_MODE_UHID_OR_AOA) {
    o->gamepad_input_mode = o->otg ? VL_GAMEPAD_INPUT_MODE_AOA : VL_GAMEPAD_INPUT_MODE_UHID;
  }
  return true;
}

void resolve_mouse_bindings(vl_options* o) {
  if (o->mouse_bindings.pri.right_click != VL_MOUSE_BINDING_AUTO) {
    return;
  }
  const vl_mouse_binding_set default_shortcuts = {
      VL_MOUSE_BINDING_BACK,
      VL_MOUSE_BINDING_HOME,
      VL_MOUSE_BINDING_APP_SWITCH,
      VL_MOUSE_BINDING_EXPAND_NOTIFICATION_PANEL,
  };
  const vl_mouse_binding_set forward = {
      VL_MOUSE_BINDING_CLICK,
      VL_MOUSE_BINDING_CLICK,
      VL_MOUSE_BINDING_CLICK,
      VL_MOUSE_BINDING_CLICK,
  };
  if (o->mouse_input_mode == VL_MOUSE_INPUT_MODE_SDK) {
    o->mouse_bindings = {default_shortcuts, forward};
  } else {
    o->mouse_bindings = {forward, default_shortcuts};
  }
}

bool check_otg_inputs(const vl_options* o) {
  if (!o->control) {
    LOGE("--no-control is not allowed in OTG mode");
    return false;
  }
  if (o->keyboard_input_mode != VL_KEYBOARD_INPUT_MODE_AOA &&
      o->keyboard_input_mode != VL_KEYBOARD_INPUT_MODE_DISABLED) {
    LOGE("In OTG mode, --keyboard only supports aoa or disabled.");
    return false;
  }
  if (o->mouse_input_mode != VL_MOUSE_INPUT_MODE_AOA && o->mouse_input_mode != VL_MOUSE_INPUT_MODE_DISABLED) {
    LOGE("In OTG mode, --mouse only supports aoa or disabled.");
    return false;
  }
  if (o->gamepad_input_mode != VL_GAMEPAD_INPUT_MODE_AOA && o->gamepad_input_mode != VL_GAMEPAD_INPUT_MODE_DISABLED) {
    LOGE("In OTG mode, --gamepad only supports aoa or disabled.");
    return false;
  }
  if (o->keyboard_input_mode == VL_KEYBOARD_INPUT_MODE_DISABLED &&
      o->mouse_input_mode == VL_MOUSE_INPUT_MODE_DISABLED && o->gamepad_input_mode == VL_GAMEPAD_INPUT_MODE_DISABLED) {
    LOGE("Cannot not disable all inputs in OTG mode.");
    return false;
  }
  return true;
}

bool check_camera_source(vl_options* o) {
  if (o->display_id) {
    LOGE("--display-id is only available with --video-source=display");
    return false;
  }
  if (o->display_ime_policy != VL_DISPLAY_IME_POLICY_UNDEFINED) {
    LOGE("--display-ime-policy is only available with --video-source=display");
    return false;
  }
  if (o->camera_id && o->camera_facing != VL_CAMERA_FACING_ANY) {
    LOGE("Cannot specify both --camera-id and --camera-facing");
    return false;
  }
  if (o->camera_size && o->max_size) {
    LOGE("Cannot specify both --camera-size and -m/--max-size");
    return false;
  }
  if (o->camera_size && o->camera_ar) {
    LOGE("Cannot specify both --camera-size and --camera-ar");
    return false;
  }
  if (o->camera_high_speed && !o->camera_fps) {
    LOGE("--camera-high-speed requires an explicit --camera-fps value");
    return false;
  }
  if (o->control) {
    // Camera mirroring has nothing to inject input into.
    o->keyboard_input_mode = VL_KEYBOARD_INPUT_MODE_DISABLED;
    o->mouse_input_mode = VL_MOUSE_INPUT_MODE_DISABLED;
    o->gamepad_input_mode = VL_GAMEPAD_INPUT_MODE_DISABLED;
  }
  if (o->flex_display) {
    LOGE("-x/--flex-display can only be applied to displays created with --new-display");
    return false;
  }
  return true;
}

bool check_display_source(vl_options* o) {
  if (o->camera_id || o->camera_ar || o->camera_facing != VL_CAMERA_FACING_ANY || o->camera_fps ||
      o->camera_high_speed || o->camera_size) {
    LOGE("Camera options are only available with --video-source=camera");
    return false;
  }
  if (o->display_id) {
    if (o->new_display) {
      LOGE("Cannot specify both --display-id and --new-display");
      return false;
    }
    if (o->flex_display) {
      LOGE("-x/--flex-display can only be applied to displays created with --new-display");
      return false;
    }
    return true;
  }
  if (o->flex_display) {
    if (!o->new_display) {
      LOGE("-x/--flex-display can only be applied to displays created with --new-display");
      return false;
    }
    if (!o->control) {
      LOGE("-n/--no-control is not compatible with -x/--flex-display");
      return false;
    }
    if (o->crop) {
      LOGE("--crop is not compatible with -x/--flex-display");
      return false;
    }
    if (o->window_width || o->window_height) {
      LOGE(
          "--window-width and --window-height are disabled when using -x/--flex-display; "
          "configure the display size with --new-display=WxH instead");
      return false;
    }
    // The window follows the display, which follows the window.
    o->window_aspect_ratio_lock = false;
    return true;
  }
  if (o->display_ime_policy != VL_DISPLAY_IME_POLICY_UNDEFINED && !o->new_display) {
    LOGE("--display-ime-policy is only supported on a secondary display");
    return false;
  }
  return true;
}

bool check_audio_source(vl_options* o) {
  if (!o->audio && o->audio_dup) {
    LOGE("--audio-dup not supported if audio is disabled");
    return false;
  }
  if (o->audio && o->audio_source == VL_AUDIO_SOURCE_AUTO) {
    if (o->video_source == VL_VIDEO_SOURCE_CAMERA) {
      o->audio_source = VL_AUDIO_SOURCE_MIC;
      LOGI("Camera video source: microphone audio source selected");
    } else if (o->audio_dup) {
      o->audio_source = VL_AUDIO_SOURCE_PLAYBACK;
      LOGI("Audio duplication enabled: audio source switched to \"playback\"");
    } else {
      o->audio_source = VL_AUDIO_SOURCE_OUTPUT;
    }
  }
  if (o->audio && o->audio_dup && o->audio_source != VL_AUDIO_SOURCE_PLAYBACK) {
    LOGE("--audio-dup is specific to --audio-source=playback");
    return false;
  }
  return true;
}

bool check_recording(vl_options* o) {
  if (!o->record_filename) {
    if (o->record_format != VL_RECORD_FORMAT_AUTO) {
      LOGE("Record format specified without recording");
      return false;
    }
    return true;
  }
  if (!o->video && !o->audio) {
    LOGE("Video and audio disabled, nothing to record");
    return false;
  }
  if (o->record_format == VL_RECORD_FORMAT_AUTO) {
    std::optional<vl_record_format> format = vl_cli_record_format_from_filename(o->record_filename);
    if (!format) {
      LOGE("No format specified for \"%s\" (try with --record-format=mkv)", o->record_filename);
      return false;
    }
    o->record_format = *format;
  }
  if (vl_orientation_is_mirror(o->record_orientation)) {
    LOGE("Record orientation only supports rotation, not flipping: %s", vl_orientation_get_name(o->record_orientation));
    return false;
  }
  if (o->video && vl_record_format_is_audio_only(o->record_format)) {
    LOGE("Audio container does not support video stream");
    return false;
  }
  if (!o->video) {
    struct requirement {
      vl_record_format format;
      vl_codec codec;
      const char* message;
    };
    static const requirement requirements[] = {
        {VL_RECORD_FORMAT_OPUS, VL_CODEC_OPUS,
         "Recording to OPUS file requires an OPUS audio stream (try with --audio-codec=opus)"},
        {VL_RECORD_FORMAT_AAC, VL_CODEC_AAC,
         "Recording to AAC file requires an AAC audio stream (try with --audio-codec=aac)"},
        {VL_RECORD_FORMAT_FLAC, VL_CODEC_FLAC,
         "Recording to FLAC file requires a FLAC audio stream (try with --audio-codec=flac)"},
        {VL_RECORD_FORMAT_WAV, VL_CODEC_RAW,
         "Recording to WAV file requires a RAW audio stream (try with --audio-codec=raw)"},
    };
    for (const requirement& r : requirements) {
      if (o->record_format == r.format && o->audio_codec != r.codec) {
        LOGE("%s", r.message);
        return false;
      }
    }
  }
  if ((o->record_format == VL_RECORD_FORMAT_MP4 || o->record_format == VL_RECORD_FORMAT_M4A) &&
      o->audio_codec == VL_CODEC_RAW) {
    LOGE("Recording to MP4 container does not support RAW audio");
    return false;
  }
  return true;
}

void warn_ignored_codec_options(const vl_options* o) {
  if (o->audio_codec == VL_CODEC_FLAC && o->audio_bit_rate) {
    LOGW("--audio-bit-rate is ignored for FLAC audio codec");
  }
  if (o->audio_codec == VL_CODEC_RAW) {
    if (o->audio_bit_rate) {
      LOGW("--audio-bit-rate is ignored for raw audio codec");
    }
    if (o->audio_codec_options) {
      LOGW("--audio-codec-options is ignored for raw audio codec");
    }
    if (o->audio_encoder) {
      LOGW("--audio-encoder is ignored for raw audio codec");
    }
  }
}

bool check_without_control(const vl_options* o) {
  struct refusal {
    bool set;
    const char* message;
  };
  const refusal refusals[] = {
      {o->turn_screen_off, "Cannot request to turn screen off if control is disabled"},
      {o->stay_awake, "Cannot request to stay awake if control is disabled"},
      {o->show_touches, "Cannot request to show touches if control is disabled"},
      {o->power_off_on_close, "Cannot request power off on close if control is disabled"},
      {o->start_app != nullptr, "Cannot start an Android app if control is disabled"},
      {o->keep_active, "Cannot keep device active if control is disabled"},
  };
  for (const refusal& r : refusals) {
    if (r.set) {
      LOGE("%s", r.message);
      return false;
    }
  }
  return true;
}

bool check_otg_session(const vl_options* o) {
  struct refusal {
    bool set;
    const char* message;
  };
  const refusal refusals[] = {
      {o->record_filename != nullptr, "OTG mode: cannot record"},
      {o->turn_screen_off, "OTG mode: could not turn screen off"},
      {o->stay_awake, "OTG mode: could not stay awake"},
      {o->show_touches, "OTG mode: could not request to show touches"},
      {o->power_off_on_close, "OTG mode: could not request power off on close"},
      {o->display_id != 0, "OTG mode: could not select display"},
  };
  for (const refusal& r : refusals) {
    if (r.set) {
      LOGE("%s", r.message);
      return false;
    }
  }
  return true;
}

}  // namespace

bool vl_cli_check_options(vl_options* o, const std::vector<const char*>& nonopts) {
  if (!nonopts.empty()) {
    LOGE("Unexpected additional argument: %s", nonopts.front());
    return false;
  }
  if (!check_device_selectors(o)) {
    return false;
  }
  if (!o->window) {
    o->video_playback = false;
  }
  if (!o->video) {
    o->video_playback = false;
    o->power_on = false;  // nothing to show: do not wake the device
  }
  if (!o->audio) {
    o->audio_playback = false;
  }
  if (o->video && !o->video_playback && !o->record_filename) {
    LOGI("No video playback, no recording, no V4L2 sink: video disabled");
    o->video = false;
  }
  if (o->audio && !o->audio_playback && !o->record_filename) {
    LOGI("No audio playback, no recording: audio disabled");
    o->audio = false;
  }
  if (!o->video && !o->audio && !o->control && !o->otg) {
    LOGE("No video, no audio, no control, no OTG: nothing to do");
    return false;
  }
  if (!o->video && !o->otg) {
    // Audio is then all the session has: it must end when audio fails.
    o->require_audio = true;
  }
  if (o->audio_playback && o->audio_buffer == -1) {
    if (o->audio_codec == VL_CODEC_FLAC) {
      LOGI("FLAC audio: audio buffer increased to 120 ms (use --audio-buffer to set a custom value)");
      o->audio_buffer = VL_TICK_FROM_MS(120);
    } else {
      o->audio_buffer = VL_TICK_FROM_MS(50);
    }
  }
  if (o->control && o->video_source == VL_VIDEO_SOURCE_DISPLAY && !resolve_input_modes(o)) {
    return false;
  }
  resolve_mouse_bindings(o);
  if (o->new_display) {
    if (o->video_source != VL_VIDEO_SOURCE_DISPLAY) {
      LOGE("--new-display is only available with --video-source=display");
      return false;
    }
    if (!o->video) {
      LOGE("--new-display is incompatible with --no-video");
      return false;
    }
  }
  if (o->render_fit == VL_RENDER_FIT_AUTO) {
    o->render_fit = o->flex_display ? VL_RENDER_FIT_UNSCALED : VL_RENDER_FIT_LETTERBOX;
  }
  if (o->otg && !check_otg_inputs(o)) {
    return false;
  }
  if (o->otg || o->keyboard_input_mode != VL_KEYBOARD_INPUT_MODE_SDK) {
    if (o->key_inject_mode == VL_KEY_INJECT_MODE_TEXT) {
      LOGE("--prefer-text is specific to --keyboard=sdk");
      return false;
    }
    if (o->key_inject_mode == VL_KEY_INJECT_MODE_RAW) {
      LOGE("--raw-key-events is specific to --keyboard=sdk");
      return false;
    }
    if (!o->forward_key_repeat) {
      LOGE("--no-key-repeat is specific to --keyboard=sdk");
      return false;
    }
  }
  if (!o->mouse_hover && o->mouse_input_mode != VL_MOUSE_INPUT_MODE_SDK) {
    LOGE("--no-mouse-over is specific to --mouse=sdk");
    return false;
  }
  if ((o->tunnel_host || o->tunnel_port) && !o->force_adb_forward) {
    LOGI("Tunnel host/port is set, --force-adb-forward automatically enabled.");
    o->force_adb_forward = true;
  }
  if (o->video_source == VL_VIDEO_SOURCE_CAMERA) {
    if (!check_camera_source(o)) {
      return false;
    }
  } else if (!check_display_source(o)) {
    return false;
  }
  if (!check_audio_source(o) || !check_recording(o)) {
    return false;
  }
  warn_ignored_codec_options(o);
  if (!o->control && !check_without_control(o)) {
    return false;
  }
  if (!o->otg &&
      (o->keyboard_input_mode == VL_KEYBOARD_INPUT_MODE_AOA || o->mouse_input_mode == VL_MOUSE_INPUT_MODE_AOA)) {
    LOGE(
        "On Windows, it is not possible to open a USB device already open by another process "
        "(like adb).");
    LOGE("Therefore, --keyboard=aoa and --mouse=aoa may only work in OTGmode (--otg).");
    return false;
  }
  if (o->start_fps_counter && !o->video_playback) {
    LOGW("--print-fps has no effect without video playback");
    o->start_fps_counter = false;
  }
  if (o->otg && !check_otg_session(o)) {
    return false;
  }
  return true;
}

}  // namespace kxmirror
