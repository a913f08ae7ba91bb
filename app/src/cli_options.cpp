#include "cli_options.h"

namespace kxmirror {

namespace {

constexpr vl_option opt_long(int id, const char* longopt, const char* argdesc, const char* text) {
  return {0, id, longopt, argdesc, false, text};
}

constexpr vl_option opt_long_optional(int id, const char* longopt, const char* argdesc, const char* text) {
  return {0, id, longopt, argdesc, true, text};
}

constexpr vl_option opt_short(char shortopt, const char* longopt, const char* argdesc, const char* text) {
  return {shortopt, 0, longopt, argdesc, false, text};
}

}  // namespace

const vl_option options[] = {
    opt_long(OPT_ALWAYS_ON_TOP, "always-on-top", nullptr, "Make kxmirror window always on top (above other windows)."),
    opt_long(OPT_ANGLE, "angle", "degrees", "Rotate the video content by a custom angle, in degrees (clockwise)."),
    opt_long(OPT_AUDIO_BIT_RATE, "audio-bit-rate", "value",
             "Encode the audio at the given bit rate, expressed in bits/s. Unit suffixes are "
             "supported: 'K' (x1000) and 'M' (x1000000).\n"
             "Default is 128K (128000)."),
    opt_long(OPT_AUDIO_BUFFER, "audio-buffer", "ms",
             "Configure the audio buffering delay (in milliseconds).\n"
             "Lower values decrease the latency, but increase the likelihood of buffer underrun "
             "(causing audio glitches).\n"
             "Default is 50."),
    opt_long(OPT_AUDIO_CODEC, "audio-codec", "name",
             "Select an audio codec (opus, aac, flac or raw).\n"
             "Default is opus."),
    opt_long(OPT_AUDIO_CODEC_OPTIONS, "audio-codec-options", "key[:type]=value[,...]",
             "Set a list of comma-separated key:type=value options for the device audio "
             "encoder.\n"
             "The possible values for 'type' are 'int' (default), 'long', 'float' and "
             "'string'.\n"
             "The list of possible codec options is available in the Android documentation: "
             "<https://d.android.com/reference/android/media/MediaFormat>"),
    opt_long(OPT_AUDIO_DUP, "audio-dup", nullptr,
             "Duplicate audio (capture and keep playing on the device).\n"
             "This feature is only available with --audio-source=playback."),
    opt_long(OPT_AUDIO_ENCODER, "audio-encoder", "name",
             "Use a specific MediaCodec audio encoder (depending on the codec provided by "
             "--audio-codec).\n"
             "The available encoders can be listed by --list-encoders."),
    opt_long(OPT_AUDIO_SOURCE, "audio-source", "source",
             "Select the audio source. Possible values are:\n"
             " - \"output\": forwards the whole audio output, and disables playback on the "
             "device.\n"
             " - \"playback\": captures the audio playback (Android apps can opt-out, so the "
             "whole output is not necessarily captured).\n"
             " - \"mic\": captures the microphone.\n"
             " - \"mic-unprocessed\": captures the microphone unprocessed (raw) sound.\n"
             " - \"mic-camcorder\": captures the microphone tuned for video recording, with the "
             "same orientation as the camera if available.\n"
             " - \"mic-voice-recognition\": captures the microphone tuned for voice "
             "recognition.\n"
             " - \"mic-voice-communication\": captures the microphone tuned for voice "
             "communications (it will for instance take advantage of echo cancellation or "
             "automatic gain control if available).\n"
             " - \"voice-call\": captures voice call.\n"
             " - \"voice-call-uplink\": captures voice call uplink only.\n"
             " - \"voice-call-downlink\": captures voice call downlink only.\n"
             " - \"voice-performance\": captures audio meant to be processed for live "
             "performance (karaoke), includes both the microphone and the device playback.\n"
             "Default is output (or mic with --video-source=camera, or playback with "
             "--audio-dup)."),
    opt_long(OPT_AUDIO_OUTPUT_BUFFER, "audio-output-buffer", "ms",
             "Configure the size of the SDL audio output buffer (in milliseconds).\n"
             "Do not change this setting unless you have a good reason.\n"
             "Default is 10."),
    opt_short('b', "video-bit-rate", "value",
              "Encode the video at the given bit rate, expressed in bits/s. Unit suffixes are "
              "supported: 'K' (x1000) and 'M' (x1000000).\n"
              "Default is 8M (8000000)."),
    opt_long(OPT_BACKGROUND_COLOR, "background-color", "hexcolor",
             "Set the background color, encoded as hexadecimal color code (#RGB or #RRGGBB).\n"
             "Default is #222 (dark gray)."),
    opt_long(OPT_CAMERA_AR, "camera-ar", "ar",
             "Select the camera size by its aspect ratio (+/- 10%).\n"
             "Possible values are \"sensor\" (use the camera sensor aspect ratio), "
             "\"<num>:<den>\" (e.g. \"4:3\") or \"<value>\" (e.g. \"1.6\")."),
    opt_long(OPT_CAMERA_FACING, "camera-facing", "facing",
             "Select the device camera by its facing direction.\n"
             "Possible values are \"front\", \"back\" and \"external\"."),
    opt_long(OPT_CAMERA_FPS, "camera-fps", "value",
             "Specify the camera capture frame rate.\n"
             "If not specified, Android's default frame rate (30 fps) is used."),
    opt_long(OPT_CAMERA_HIGH_SPEED, "camera-high-speed", nullptr,
             "Enable high-speed camera capture mode.\n"
             "This mode is restricted to specific resolutions and frame rates, listed by "
             "--list-camera-sizes."),
    opt_long(OPT_CAMERA_ID, "camera-id", "id",
             "Specify the device camera id to mirror.\n"
             "The available camera ids can be listed by:\n"
             "    kxmirror --list-cameras"),
    opt_long(OPT_CAMERA_SIZE, "camera-size", "<width>x<height>", "Specify an explicit camera capture size."),
    opt_long(OPT_CAMERA_TORCH, "camera-torch", nullptr, "Turn on the camera torch when the camera starts."),
    opt_long(OPT_CAMERA_ZOOM, "camera-zoom", "zoom", "Specify the initial camera zoom factor (e.g. 2.5)."),
    opt_long(OPT_CAPTURE_ORIENTATION, "capture-orientation", "value",
             "Set the capture video orientation.\n"
             "Possible values are 0, 90, 180, 270, flip0, flip90, flip180 and flip270, "
             "possibly prefixed by '@'.\n"
             "The number represents the clockwise rotation in degrees; the \"flip\" keyword "
             "applies a horizontal flip before the rotation.\n"
             "If a leading '@' is passed (@90) for display capture, then the rotation is locked, "
             "and is relative to the natural device orientation.\n"
             "If '@' is passed alone, then the rotation is locked to the initial device "
             "orientation.\n"
             "Default is 0."),
    opt_long(OPT_CROP, "crop", "width:height:x:y",
             "Crop the device screen on the server.\n"
             "The values are expressed in the device natural orientation (typically, portrait "
             "for a phone, landscape for a tablet)."),
    opt_short('d', "select-usb", nullptr,
              "Use USB device (if there is exactly one, like adb -d).\n"
              "Also see -e (--select-tcpip)."),
    opt_long(OPT_DISABLE_SCREENSAVER, "disable-screensaver", nullptr, "Disable screensaver while kxmirror is running."),
    opt_long(OPT_DISPLAY_ID, "display-id", "id",
             "Specify the device display id to mirror.\n"
             "The available display ids can be listed by:\n"
             "    kxmirror --list-displays\n"
             "Default is 0."),
    opt_long(OPT_DISPLAY_IME_POLICY, "display-ime-policy", "value",
             "Set the policy for selecting where the IME should be displayed.\n"
             "Possible values are \"local\", \"fallback\" and \"hide\".\n"
             "\"local\" means that the IME should appear on the local display.\n"
             "\"fallback\" means that the IME should appear on a fallback display (the default "
             "display).\n"
             "\"hide\" means that the IME should be hidden.\n"
             "By default, the IME policy is left unchanged."),
    opt_long(OPT_DISPLAY_ORIENTATION, "display-orientation", "value",
             "Set the initial display orientation.\n"
             "Possible values are 0, 90, 180, 270, flip0, flip90, flip180 and flip270. The "
             "number represents the clockwise rotation in degrees; the \"flip\" keyword applies "
             "a horizontal flip before the rotation.\n"
             "Default is 0."),
    opt_short('e', "select-tcpip", nullptr,
              "Use TCP/IP device (if there is exactly one, like adb -e).\n"
              "Also see -d (--select-usb)."),
    opt_short('f', "fullscreen", nullptr, "Start in fullscreen."),
    opt_long(OPT_FORCE_ADB_FORWARD, "force-adb-forward", nullptr,
             "Do not attempt to use \"adb reverse\" to connect to the device."),
    opt_short('G', nullptr, nullptr, "Same as --gamepad=uhid, or --gamepad=aoa if --otg is set."),
    opt_long(OPT_GAMEPAD, "gamepad", "mode",
             "Select how to send gamepad inputs to the device.\n"
             "Possible values are \"disabled\", \"uhid\" and \"aoa\".\n"
             "\"disabled\" does not send gamepad inputs to the device.\n"
             "\"uhid\" simulates physical HID gamepads using the Linux UHID kernel module on "
             "the device.\n"
             "\"aoa\" simulates physical gamepads using the AOAv2 protocol. It may only work "
             "over USB.\n"
             "Also see --keyboard and --mouse."),
    opt_short('h', "help", nullptr, "Print this help."),
    opt_short('K', nullptr, nullptr, "Same as --keyboard=uhid, or --keyboard=aoa if --otg is set."),
    opt_long(OPT_KEEP_ACTIVE, "keep-active", nullptr,
             "Keep the device active by sending a user activity periodically, so that it does "
             "not lock or turn its screen off."),
    opt_long(OPT_KEYBOARD, "keyboard", "mode",
             "Select how to send keyboard inputs to the device.\n"
             "Possible values are \"disabled\", \"sdk\", \"uhid\" and \"aoa\".\n"
             "\"disabled\" does not send keyboard inputs to the device.\n"
             "\"sdk\" uses the Android system API to deliver keyboard events to applications.\n"
             "\"uhid\" simulates a physical HID keyboard using the Linux UHID kernel module on "
             "the device.\n"
             "\"aoa\" simulates a physical keyboard using the AOAv2 protocol. It may only work "
             "over USB.\n"
             "For \"uhid\" and \"aoa\", the keyboard layout must be configured (once and for "
             "all) on the device, via Settings -> System -> Languages and input -> Physical "
             "keyboard. This settings page can be started directly using the shortcut MOD+k "
             "(except in OTG mode) or by executing: `adb shell am start -a "
             "android.settings.HARD_KEYBOARD_SETTINGS`.\n"
             "This option is only available when a HID keyboard is enabled (or a physical "
             "keyboard is connected).\n"
             "Also see --mouse and --gamepad."),
    opt_long(OPT_KILL_ADB_ON_CLOSE, "kill-adb-on-close", nullptr, "Kill adb when kxmirror terminates."),
    opt_long(OPT_LEGACY_PASTE, "legacy-paste", nullptr,
             "Inject computer clipboard text as a sequence of key events on Ctrl+v (like "
             "MOD+Shift+v).\n"
             "This is a workaround for some devices not behaving as expected when setting the "
             "device clipboard programmatically."),
    opt_long(OPT_LIST_APPS, "list-apps", nullptr, "List Android apps installed on the device."),
    opt_long(OPT_LIST_CAMERAS, "list-cameras", nullptr, "List device cameras."),
    opt_long(OPT_LIST_CAMERA_SIZES, "list-camera-sizes", nullptr, "List the valid camera capture sizes."),
    opt_long(OPT_LIST_DISPLAYS, "list-displays", nullptr, "List device displays."),
    opt_long(OPT_LIST_ENCODERS, "list-encoders", nullptr, "List video and audio encoders available on the device."),
    opt_short('m', "max-size", "value",
              "Limit both the width and height of the video.\n"
              "For display mirroring, the other dimension is computed so that the device aspect "
              "ratio is preserved (except for flex displays).\n"
              "For camera mirroring, the value is used to select the camera source size "
              "instead.\n"
              "Default is 0 (unlimited)."),
    opt_short('M', nullptr, nullptr, "Same as --mouse=uhid, or --mouse=aoa if --otg is set."),
    opt_long(OPT_MAX_FPS, "max-fps", "value",
             "Limit the frame rate of screen capture (officially supported since Android 10, "
             "but may work on earlier versions)."),
    opt_long(OPT_MIN_SIZE_ALIGNMENT, "min-size-alignment", "alignment",
             "Configure the minimum video size alignment.\n"
             "This is a power-of-2 value (1, 2, 4, 8 or 16) that the video width and height "
             "must be multiples of.\n"
             "The actual alignment will be the maximum of this value and the video codec's "
             "alignment requirement.\n"
             "Default is 1."),
    opt_long(OPT_MOUSE, "mouse", "mode",
             "Select how to send mouse inputs to the device.\n"
             "Possible values are \"disabled\", \"sdk\", \"uhid\" and \"aoa\".\n"
             "\"disabled\" does not send mouse inputs to the device.\n"
             "\"sdk\" uses the Android system API to deliver mouse events to applications.\n"
             "\"uhid\" simulates a physical HID mouse using the Linux UHID kernel module on "
             "the device.\n"
             "\"aoa\" simulates a physical mouse using the AOAv2 protocol. It may only work "
             "over USB.\n"
             "In \"uhid\" and \"aoa\" modes, the computer mouse is captured to control the "
             "device directly (relative mouse mode).\n"
             "LAlt, LSuper or RSuper toggle the capture mode, to give control of the mouse "
             "back to the computer.\n"
             "Also see --keyboard and --gamepad."),
    opt_long(OPT_MOUSE_BIND, "mouse-bind", "xxxx[:xxxx]",
             "Configure bindings of secondary clicks.\n"
             "The argument must be one or two sequences (separated by ':') of exactly 4 "
             "characters, one for each secondary click (in order: right click, middle click, "
             "4th click, 5th click).\n"
             "The first sequence defines the primary bindings, used when a mouse button is "
             "pressed alone. The second sequence defines the secondary bindings, used when a "
             "mouse button is pressed while the Shift key is held.\n"
             "If the second sequence of bindings is omitted, then it is the same as the first "
             "one.\n"
             "Each character must be one of the following:\n"
             " '+': forward the click to the device\n"
             " '-': ignore the click\n"
             " 'b': trigger shortcut BACK (or turn screen on if off)\n"
             " 'h': trigger shortcut HOME\n"
             " 's': trigger shortcut APP_SWITCH\n"
             " 'n': trigger shortcut \"expand notification panel\"\n"
             "Default is 'bhsn:++++' for SDK mouse, and '++++:bhsn' for AOA and UHID."),
    opt_short('n', "no-control", nullptr, "Disable device control (mirror the device in read-only)."),
    opt_short('N', "no-playback", nullptr,
              "Disable video and audio playback on the computer (equivalent to "
              "--no-video-playback --no-audio-playback)."),
    opt_long_optional(OPT_NEW_DISPLAY, "new-display", "[<width>x<height>][/<dpi>]",
                      "Create a new display with the specified resolution and density. If not "
                      "provided, they default to the main display dimensions and DPI.\n"
                      "Examples:\n"
                      "    --new-display=1920x1080\n"
                      "    --new-display=1920x1080/420  # force 420 dpi\n"
                      "    --new-display         # main display size and density\n"
                      "    --new-display=/240    # main display size and 240 dpi"),
    opt_long(OPT_NO_AUDIO, "no-audio", nullptr, "Disable audio forwarding."),
    opt_long(OPT_NO_AUDIO_PLAYBACK, "no-audio-playback", nullptr, "Disable audio playback on the computer."),
    opt_long(OPT_NO_CLEANUP, "no-cleanup", nullptr,
             "By default, kxmirror removes the server binary from the device and restores the "
             "device state (show touches, stay awake and power mode) on exit.\n"
             "This option disables this cleanup."),
    opt_long(OPT_NO_CLIPBOARD_AUTOSYNC, "no-clipboard-autosync", nullptr,
             "By default, kxmirror automatically synchronizes the computer clipboard to the "
             "device clipboard before injecting Ctrl+v, and the device clipboard to the "
             "computer clipboard whenever it changes.\n"
             "This option disables this automatic synchronization."),
    opt_long(OPT_NO_DOWNSIZE_ON_ERROR, "no-downsize-on-error", nullptr,
             "By default, on MediaCodec error, kxmirror automatically tries again with a lower "
             "definition.\n"
             "This option disables this behavior."),
    opt_long(OPT_NO_KEY_REPEAT, "no-key-repeat", nullptr,
             "Do not forward repeated key events when a key is held down."),
    opt_long(OPT_NO_MIPMAPS, "no-mipmaps", nullptr,
             "If the renderer is OpenGL 3.0+ or OpenGL ES 2.0+, then mipmaps are automatically "
             "generated to improve downscaling quality. This option disables the generation of "
             "mipmaps."),
    opt_long(OPT_NO_MOUSE_HOVER, "no-mouse-hover", nullptr,
             "Do not forward mouse hover (mouse motion without any clicks) events."),
    opt_long(OPT_NO_POWER_ON, "no-power-on", nullptr, "Do not power on the device on start."),
    opt_long(OPT_NO_VD_DESTROY_CONTENT, "no-vd-destroy-content", nullptr,
             "Disable virtual display \"destroy content on removal\" flag.\n"
             "With this option, when the virtual display is closed, the running apps are moved "
             "to the main display rather than being destroyed."),
    opt_long(OPT_NO_VD_SYSTEM_DECORATIONS, "no-vd-system-decorations", nullptr,
             "Disable virtual display system decorations flag."),
    opt_long(OPT_NO_VIDEO, "no-video", nullptr, "Disable video forwarding."),
    opt_long(OPT_NO_VIDEO_PLAYBACK, "no-video-playback", nullptr, "Disable video playback on the computer."),
    opt_long(OPT_NO_WINDOW, "no-window", nullptr, "Disable kxmirror window. Implies --no-video-playback."),
    opt_long(OPT_NO_WINDOW_ASPECT_RATIO_LOCK, "no-window-aspect-ratio-lock", nullptr,
             "Do not preserve the content aspect ratio when resizing the window."),
    opt_long(OPT_ORIENTATION, "orientation", "value",
             "Same as --display-orientation=value --record-orientation=value."),
    opt_long(OPT_OTG, "otg", nullptr,
             "Run in OTG mode: simulate physical keyboard and mouse, as if the computer "
             "keyboard and mouse were plugged directly to the device via an OTG cable.\n"
             "In this mode, adb (USB debugging) is not necessary, and mirroring is disabled.\n"
             "LAlt, LSuper or RSuper toggle the mouse capture mode, to give control of the "
             "mouse back to the computer.\n"
             "Keyboard and mouse may be disabled separately using--keyboard=disabled and "
             "--mouse=disabled.\n"
             "It may only work over USB.\n"
             "See --keyboard, --mouse and --gamepad."),
    opt_short('p', "port", "port[:port]",
              "Set the TCP port (range) used by the client to listen.\n"
              "Default is 27183:27199."),
    opt_long_optional(OPT_PAUSE_ON_EXIT, "pause-on-exit", "mode",
                      "Configure pause on exit. Possible values are \"true\" (always pause on "
                      "exit), \"false\" (never pause on exit) and \"if-error\" (pause only if an "
                      "error occurred).\n"
                      "This is useful to prevent the terminal window from automatically "
                      "closing, so that error messages can be read.\n"
                      "Default is \"false\".\n"
                      "Passing the option without argument is equivalent to passing \"true\"."),
    opt_long(OPT_POWER_OFF_ON_CLOSE, "power-off-on-close", nullptr,
             "Turn the device screen off when closing kxmirror."),
    opt_long(OPT_PREFER_TEXT, "prefer-text", nullptr,
             "Inject alpha characters and space as text events instead of key events.\n"
             "This avoids issues when combining multiple keys to enter a special character, "
             "but breaks the expected behavior of alpha keys in games (typically WASD)."),
    opt_long(OPT_PRINT_FPS, "print-fps", nullptr,
             "Start FPS counter, to print framerate logs to the console. It can be started or "
             "stopped at any time with MOD+i."),
    opt_long(OPT_PUSH_TARGET, "push-target", "path",
             "Set the target directory for pushing files to the device by drag & drop. It is "
             "passed as is to \"adb push\".\n"
             "Default is \"/sdcard/Download/\"."),
    opt_short('r', "record", "file.mp4",
              "Record screen to file.\n"
              "The format is determined by the --record-format option if set, or by the file "
              "extension."),
    opt_long(OPT_RAW_KEY_EVENTS, "raw-key-events", nullptr,
             "Inject key events for all input keys, and ignore text events."),
    opt_long(OPT_RECORD_FORMAT, "record-format", "format",
             "Force recording format (mp4, mkv, m4a, mka, opus, aac, flac or wav)."),
    opt_long(OPT_RECORD_ORIENTATION, "record-orientation", "value",
             "Set the record orientation.\n"
             "Possible values are 0, 90, 180 and 270. The number represents the clockwise "
             "rotation in degrees.\n"
             "Default is 0."),
    opt_long(OPT_RENDER_DRIVER, "render-driver", "name",
             "Request SDL to use the given render driver (this is just a hint).\n"
             "Supported names are currently \"direct3d\", \"opengl\", \"opengles2\", "
             "\"opengles\", \"metal\" and \"software\".\n"
             "<https://wiki.libsdl.org/SDL2/SDL_HINT_RENDER_DRIVER>"),
    opt_long(OPT_RENDER_FIT, "render-fit", "mode",
             "Set the render-fit mode to configure how the rendering fits the window.\n"
             "Possible values are \"letterbox\", \"stretched\" and \"unscaled\".\n"
             "\"letterbox\": preserve the aspect ratio and fit the window as best as possible "
             "(black bars are added either at the top and bottom or at the sides if needed).\n"
             "\"stretched\": fit the window without preserving the aspect ratio.\n"
             "\"unscaled\": render the display without scaling.\n"
             "Default is \"letterbox\", unless --flex-display is set, in which case it is "
             "\"unscaled\"."),
    opt_long(OPT_REQUIRE_AUDIO, "require-audio", nullptr,
             "By default, kxmirror mirrors only the video when audio capture fails on the "
             "device. This option makes kxmirror fail if audio is enabled but does not work."),
    opt_short('s', "serial", "serial",
              "The device serial number. Mandatory only if several devices are connected to "
              "adb."),
    opt_short('S', "turn-screen-off", nullptr, "Turn the device screen off immediately."),
    opt_long(OPT_SCREEN_OFF_TIMEOUT, "screen-off-timeout", "seconds",
             "Set the screen off timeout while kxmirror is running (restore the initial value "
             "on exit)."),
    opt_long(OPT_SHORTCUT_MOD, "shortcut-mod", "key[+...][,...]",
             "Specify the modifiers to use for kxmirror shortcuts.\n"
             "Possible keys are \"lctrl\", \"rctrl\", \"lalt\", \"ralt\", \"lsuper\" and "
             "\"rsuper\".\n"
             "Several shortcut modifiers can be specified, separated by ','.\n"
             "For example, to use either LCtrl or LSuper for kxmirror shortcuts, pass "
             "\"lctrl,lsuper\".\n"
             "Default is \"lalt,lsuper\" (left-Alt or left-Super)."),
    opt_long(OPT_START_APP, "start-app", "name",
             "Start an Android app, by its exact package name.\n"
             "Add a '?' prefix to select an app whose name starts with the given name, "
             "case-insensitive (retrieving app names on the device may take some time):\n"
             "    kxmirror --start-app=?firefox\n"
             "Add a '+' prefix to force-stop before starting the app:\n"
             "    kxmirror --new-display --start-app=+org.mozilla.firefox\n"
             "Both prefixes can be used, in that order:\n"
             "    kxmirror --start-app=+?firefox"),
    opt_short('t', "show-touches", nullptr,
              "Enable \"show touches\" on start, restore the initial value on exit.\n"
              "It only shows physical touches (not clicks from kxmirror)."),
    opt_long_optional(OPT_TCPIP, "tcpip", "[+]ip[:port]",
                      "Configure and connect the device over TCP/IP.\n"
                      "If a destination address is provided, then kxmirror connects to this "
                      "address before starting. The device must listen on the given TCP port "
                      "(default is 5555).\n"
                      "If no destination address is provided, then kxmirror attempts to find "
                      "the IP address of the current device (typically connected over USB), "
                      "enables TCP/IP mode, then connects to this address before starting.\n"
                      "Prefix the address with a '+' to force a reconnection."),
    opt_long(OPT_TIME_LIMIT, "time-limit", "seconds", "Set the maximum mirroring time, in seconds."),
    opt_long(OPT_TUNNEL_HOST, "tunnel-host", "ip",
             "Set the IP address of the adb tunnel to reach the vistrel server. This option "
             "automatically enables --force-adb-forward.\n"
             "Default is localhost."),
    opt_long(OPT_TUNNEL_PORT, "tunnel-port", "port",
             "Set the TCP port of the adb tunnel to reach the vistrel server. This option "
             "automatically enables --force-adb-forward.\n"
             "Default is 0 (not forced): the local port used for establishing the tunnel will "
             "be used."),
    opt_short('v', "version", nullptr, "Print the version of kxmirror."),
    opt_short('V', "verbosity", "value",
              "Set the log level (verbose, debug, info, warn or error).\n"
              "Default is info."),
    opt_long(OPT_V4L2_SINK, "v4l2-sink", "/dev/videoN",
             "Output to v4l2loopback device.\n"
             "This feature is not available in this build."),
    opt_long(OPT_V4L2_BUFFER, "v4l2-buffer", "ms",
             "Add a buffering delay (in milliseconds) before pushing frames to the v4l2 "
             "sink.\n"
             "This feature is not available in this build."),
    opt_long(OPT_VIDEO_BUFFER, "video-buffer", "ms",
             "Add a buffering delay (in milliseconds) before displaying video frames.\n"
             "This increases latency to compensate for jitter.\n"
             "Default is 0 (no buffering)."),
    opt_long(OPT_VIDEO_CODEC, "video-codec", "name",
             "Select a video codec (h264, h265 or av1).\n"
             "Default is h264."),
    opt_long(OPT_VIDEO_CODEC_OPTIONS, "video-codec-options", "key[:type]=value[,...]",
             "Set a list of comma-separated key:type=value options for the device video "
             "encoder.\n"
             "The possible values for 'type' are 'int' (default), 'long', 'float' and "
             "'string'.\n"
             "The list of possible codec options is available in the Android documentation: "
             "<https://d.android.com/reference/android/media/MediaFormat>"),
    opt_long(OPT_VIDEO_ENCODER, "video-encoder", "name",
             "Use a specific MediaCodec video encoder (depending on the codec provided by "
             "--video-codec).\n"
             "The available encoders can be listed by --list-encoders."),
    opt_long(OPT_VIDEO_SOURCE, "video-source", "source",
             "Select the video source (display or camera).\n"
             "Camera mirroring requires Android 12+.\n"
             "Default is display."),
    opt_short('w', "stay-awake", nullptr,
              "Keep the device on while kxmirror is running, when the device is plugged in."),
    opt_long(OPT_WINDOW_BORDERLESS, "window-borderless", nullptr,
             "Disable window decorations (display borderless window)."),
    opt_long(OPT_WINDOW_TITLE, "window-title", "text", "Set a custom window title."),
    opt_long(OPT_WINDOW_X, "window-x", "value",
             "Set the initial window horizontal position.\n"
             "Default is \"auto\"."),
    opt_long(OPT_WINDOW_Y, "window-y", "value",
             "Set the initial window vertical position.\n"
             "Default is \"auto\"."),
    opt_long(OPT_WINDOW_WIDTH, "window-width", "value",
             "Set the initial window width.\n"
             "Default is 0 (automatic)."),
    opt_long(OPT_WINDOW_HEIGHT, "window-height", "value",
             "Set the initial window height.\n"
             "Default is 0 (automatic)."),
    opt_short('x', "flex-display", nullptr,
              "Resize the display created by --new-display to the window size (the window can "
              "then be resized freely).\n"
              "Only available with --new-display."),
};

const std::size_t options_count = sizeof(options) / sizeof(options[0]);

const vl_shortcut shortcuts[] = {
    {{"MOD+q"}, "Quit"},
    {{"MOD+f", "F11"}, "Switch fullscreen mode"},
    {{"MOD+Left"}, "Rotate display left"},
    {{"MOD+Right"}, "Rotate display right"},
    {{"MOD+Shift+Left", "MOD+Shift+Right"}, "Flip display horizontally"},
    {{"MOD+Shift+Up", "MOD+Shift+Down"}, "Flip display vertically"},
    {{"MOD+z"}, "Pause or re-pause display"},
    {{"MOD+Shift+z"}, "Unpause display"},
    {{"MOD+Shift+r"}, "Reset video capture/encoding"},
    {{"MOD+g"}, "Resize window to 1:1 (pixel-perfect)"},
    {{"MOD+w", "Double-click on black borders"}, "Resize window to remove black borders"},
    {{"MOD+h", "Middle-click"}, "Click on HOME"},
    {{"MOD+b", "MOD+Backspace", "Right-click (when screen is on)"}, "Click on BACK"},
    {{"MOD+s", "4th-click"}, "Click on APP_SWITCH"},
    {{"MOD+m"}, "Click on MENU"},
    {{"MOD+Up"}, "Click on VOLUME_UP"},
    {{"MOD+Down"}, "Click on VOLUME_DOWN"},
    {{"MOD+p"}, "Click on POWER (turn screen on/off)"},
    {{"Right-click (when screen is off)"}, "Power on"},
    {{"MOD+o"}, "Turn device screen off (keep mirroring)"},
    {{"MOD+Shift+o"}, "Turn device screen on"},
    {{"MOD+r"}, "Rotate device screen"},
    {{"MOD+n", "5th-click"}, "Expand notification panel"},
    {{"MOD+Shift+n"}, "Collapse notification panel"},
    {{"MOD+c"}, "Copy to clipboard (inject COPY keycode, Android >= 7 only)"},
    {{"MOD+x"}, "Cut to clipboard (inject CUT keycode, Android >= 7 only)"},
    {{"MOD+v"}, "Copy computer clipboard to device, then paste (inject PASTE keycode, Android >= 7 only)"},
    {{"MOD+Shift+v"}, "Inject computer clipboard text as a sequence of key events"},
    {{"MOD+k"}, "Open keyboard settings on the device (for HID keyboard only)"},
    {{"MOD+i"}, "Enable/disable FPS counter (print frames/second in logs)"},
    {{"Ctrl+click-and-move"}, "Pinch-to-zoom and rotate from the center of the screen"},
    {{"Shift+click-and-move"}, "Tilt vertically (slide with 2 fingers)"},
    {{"Ctrl+Shift+click-and-move"}, "Tilt horizontally (slide with 2 fingers)"},
    {{"Drag & drop APK file"}, "Install APK from computer"},
    {{"Drag & drop non-APK file"}, "Push file to device (see --push-target)"},
    {{"MOD+t"}, "Turn on the camera torch (camera mode only)"},
    {{"MOD+Shift+t"}, "Turn off the camera torch (camera mode only)"},
    {{"MOD+Up"}, "Zoom camera in (camera mode only)"},
    {{"MOD+Down"}, "Zoom camera out (camera mode only)"},
};

const std::size_t shortcuts_count = sizeof(shortcuts) / sizeof(shortcuts[0]);

const vl_envvar envvars[] = {
    {"ADB", "Path to adb executable"},
    {"ANDROID_SERIAL", "Device serial to use if no selector (-s, -d, -e or --tcpip=<addr>) is specified"},
    {"KXMIRROR_ICON_DIR", "Path to the icon directory"},
    {"KXMIRROR_SERVER_PATH", "Path to the server binary"},
};

const std::size_t envvars_count = sizeof(envvars) / sizeof(envvars[0]);

const vl_exit_status exit_statuses[] = {
    {0, "Normal program termination"},
    {1, "Start failure"},
    {2, "Device disconnected while running"},
};

const std::size_t exit_statuses_count = sizeof(exit_statuses) / sizeof(exit_statuses[0]);

}  // namespace kxmirror
