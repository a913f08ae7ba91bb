#pragma once
// The static tables the command line is built from: the options (scanned in table order,
// printed in the same order by the usage text), the shortcuts, the environment variables
// and the exit statuses.

#include <cstddef>

namespace kxmirror {

struct vl_option {
  char shortopt;        // 0 when the option has no short letter
  int longopt_id;       // the value returned for long-only options (1000 and up)
  const char* longopt;  // nullptr when the option has no long name
  const char* argdesc;  // nullptr when the option takes no argument
  bool optional_arg;
  const char* text;  // help text
};

struct vl_shortcut {
  const char* shortcuts[4];
  const char* text;
};

struct vl_envvar {
  const char* name;
  const char* text;
};

struct vl_exit_status {
  unsigned value;
  const char* text;
};

// Identifiers of the options without a short letter.
enum : int {
  OPT_ALWAYS_ON_TOP = 1000,
  OPT_ANGLE,
  OPT_AUDIO_BIT_RATE,
  OPT_AUDIO_BUFFER,
  OPT_AUDIO_CODEC,
  OPT_AUDIO_CODEC_OPTIONS,
  OPT_AUDIO_DUP,
  OPT_AUDIO_ENCODER,
  OPT_AUDIO_SOURCE,
  OPT_AUDIO_OUTPUT_BUFFER,
  OPT_BACKGROUND_COLOR,
  OPT_CAMERA_AR,
  OPT_CAMERA_FACING,
  OPT_CAMERA_FPS,
  OPT_CAMERA_HIGH_SPEED,
  OPT_CAMERA_ID,
  OPT_CAMERA_SIZE,
  OPT_CAMERA_TORCH,
  OPT_CAMERA_ZOOM,
  OPT_CAPTURE_ORIENTATION,
  OPT_CROP,
  OPT_DISABLE_SCREENSAVER,
  OPT_DISPLAY_ID,
  OPT_DISPLAY_IME_POLICY,
  OPT_DISPLAY_ORIENTATION,
  OPT_FORCE_ADB_FORWARD,
  OPT_GAMEPAD,
  OPT_KEEP_ACTIVE,
  OPT_KEYBOARD,
  OPT_KILL_ADB_ON_CLOSE,
  OPT_LEGACY_PASTE,
  OPT_LIST_APPS,
  OPT_LIST_CAMERAS,
  OPT_LIST_CAMERA_SIZES,
  OPT_LIST_DISPLAYS,
  OPT_LIST_ENCODERS,
  OPT_MAX_FPS,
  OPT_MIN_SIZE_ALIGNMENT,
  OPT_MOUSE,
  OPT_MOUSE_BIND,
  OPT_NEW_DISPLAY,
  OPT_NO_AUDIO,
  OPT_NO_AUDIO_PLAYBACK,
  OPT_NO_CLEANUP,
  OPT_NO_CLIPBOARD_AUTOSYNC,
  OPT_NO_DOWNSIZE_ON_ERROR,
  OPT_NO_KEY_REPEAT,
  OPT_NO_MIPMAPS,
  OPT_NO_MOUSE_HOVER,
  OPT_NO_POWER_ON,
  OPT_NO_VD_DESTROY_CONTENT,
  OPT_NO_VD_SYSTEM_DECORATIONS,
  OPT_NO_VIDEO,
  OPT_NO_VIDEO_PLAYBACK,
  OPT_NO_WINDOW,
  OPT_NO_WINDOW_ASPECT_RATIO_LOCK,
  OPT_ORIENTATION,
  OPT_OTG,
  OPT_PAUSE_ON_EXIT,
  OPT_POWER_OFF_ON_CLOSE,
  OPT_PREFER_TEXT,
  OPT_PRINT_FPS,
  OPT_PUSH_TARGET,
  OPT_RAW_KEY_EVENTS,
  OPT_RECORD_FORMAT,
  OPT_RECORD_ORIENTATION,
  OPT_RENDER_DRIVER,
  OPT_RENDER_FIT,
  OPT_REQUIRE_AUDIO,
  OPT_SCREEN_OFF_TIMEOUT,
  OPT_SHORTCUT_MOD,
  OPT_START_APP,
  OPT_TCPIP,
  OPT_TIME_LIMIT,
  OPT_TUNNEL_HOST,
  OPT_TUNNEL_PORT,
  OPT_V4L2_SINK,
  OPT_V4L2_BUFFER,
  OPT_VIDEO_BUFFER,
  OPT_VIDEO_CODEC,
  OPT_VIDEO_CODEC_OPTIONS,
  OPT_VIDEO_ENCODER,
  OPT_VIDEO_SOURCE,
  OPT_WINDOW_BORDERLESS,
  OPT_WINDOW_TITLE,
  OPT_WINDOW_X,
  OPT_WINDOW_Y,
  OPT_WINDOW_WIDTH,
  OPT_WINDOW_HEIGHT,
};

extern const vl_option options[];
extern const std::size_t options_count;
extern const vl_shortcut shortcuts[];
extern const std::size_t shortcuts_count;
extern const vl_envvar envvars[];
extern const std::size_t envvars_count;
extern const vl_exit_status exit_statuses[];
extern const std::size_t exit_statuses_count;

}  // namespace kxmirror
