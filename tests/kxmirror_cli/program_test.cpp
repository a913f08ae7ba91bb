// The real kxmirror program, run as a child process: its texts, exit codes and pause mode.

#include <gtest/gtest.h>

#include <SDL2/SDL_version.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}
#include <libusb.h>

#include <sstream>

#include "support/child.h"

namespace kxmirror {
namespace {

using testing::child_result;
using testing::run_child;

const std::string bin = KXMIRROR_BIN;
const std::string banner = "kxmirror 4.0 <https://www.mykestrix.com/kxmirror>\n";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(line);
  }
  return lines;
}

std::string version3(unsigned packed) {
  return std::to_string(packed >> 16) + "." + std::to_string((packed >> 8) & 0xFF) + "." +
         std::to_string(packed & 0xFF);
}

TEST(Program, VersionTextNamesTheLinkedLibraries) {
  child_result r = run_child({bin, "-v"});
  EXPECT_EQ(r.exit_code, 0);
  SDL_version sdl;
  SDL_GetVersion(&sdl);
  const libusb_version* usb = libusb_get_version();
  std::string sdl_text = std::to_string(sdl.major) + "." + std::to_string(sdl.minor) + "." + std::to_string(sdl.patch);
  std::string expected = banner +
                         "\nDependencies (compiled / linked):\n"
                         " - SDL: " +
                         sdl_text + " / " + sdl_text +
                         "\n"
                         " - libavcodec: " +
                         version3(LIBAVCODEC_VERSION_INT) + " / " + version3(avcodec_version()) +
                         "\n"
                         " - libavformat: " +
                         version3(LIBAVFORMAT_VERSION_INT) + " / " + version3(avformat_version()) +
                         "\n"
                         " - libavutil: " +
                         version3(LIBAVUTIL_VERSION_INT) + " / " + version3(avutil_version()) +
                         "\n"
                         " - libusb: - / " +
                         std::to_string(usb->major) + "." + std::to_string(usb->minor) + "." +
                         std::to_string(usb->micro) + "\n";
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, "");
  // The libraries of this machine.
  EXPECT_NE(r.out.find(" - SDL: 2.26."), std::string::npos);
  EXPECT_NE(r.out.find(" - libavcodec: 59.37.100 / 59.37.100"), std::string::npos);
  EXPECT_NE(r.out.find(" - libusb: - / 1.0.26"), std::string::npos);
}

// Option headers in usage order, as the usage text prints them.
const char* const option_headers[] = {
    "--always-on-top",
    "--angle=degrees",
    "--audio-bit-rate=value",
    "--audio-buffer=ms",
    "--audio-codec=name",
    "--audio-codec-options=key[:type]=value[,...]",
    "--audio-dup",
    "--audio-encoder=name",
    "--audio-source=source",
    "--audio-output-buffer=ms",
    "-b, --video-bit-rate=value",
    "--background-color=hexcolor",
    "--camera-ar=ar",
    "--camera-facing=facing",
    "--camera-fps=value",
    "--camera-high-speed",
    "--camera-id=id",
    "--camera-size=<width>x<height>",
    "--camera-torch",
    "--camera-zoom=zoom",
    "--capture-orientation=value",
    "--crop=width:height:x:y",
    "-d, --select-usb",
    "--disable-screensaver",
    "--display-id=id",
    "--display-ime-policy=value",
    "--display-orientation=value",
    "-e, --select-tcpip",
    "-f, --fullscreen",
    "--force-adb-forward",
    "-G",
    "--gamepad=mode",
    "-h, --help",
    "-K",
    "--keep-active",
    "--keyboard=mode",
    "--kill-adb-on-close",
    "--legacy-paste",
    "--list-apps",
    "--list-cameras",
    "--list-camera-sizes",
    "--list-displays",
    "--list-encoders",
    "-m, --max-size=value",
    "-M",
    "--max-fps=value",
    "--min-size-alignment=alignment",
    "--mouse=mode",
    "--mouse-bind=xxxx[:xxxx]",
    "-n, --no-control",
    "-N, --no-playback",
    "--new-display[=[<width>x<height>][/<dpi>]]",
    "--no-audio",
    "--no-audio-playback",
    "--no-cleanup",
    "--no-clipboard-autosync",
    "--no-downsize-on-error",
    "--no-key-repeat",
    "--no-mipmaps",
    "--no-mouse-hover",
    "--no-power-on",
    "--no-vd-destroy-content",
    "--no-vd-system-decorations",
    "--no-video",
    "--no-video-playback",
    "--no-window",
    "--no-window-aspect-ratio-lock",
    "--orientation=value",
    "--otg",
    "-p, --port=port[:port]",
    "--pause-on-exit[=mode]",
    "--power-off-on-close",
    "--prefer-text",
    "--print-fps",
    "--push-target=path",
    "-r, --record=file.mp4",
    "--raw-key-events",
    "--record-format=format",
    "--record-orientation=value",
    "--render-driver=name",
    "--render-fit=mode",
    "--require-audio",
    "-s, --serial=serial",
    "-S, --turn-screen-off",
    "--screen-off-timeout=seconds",
    "--shortcut-mod=key[+...][,...]",
    "--start-app=name",
    "-t, --show-touches",
    "--tcpip[=[+]ip[:port]]",
    "--time-limit=seconds",
    "--tunnel-host=ip",
    "--tunnel-port=port",
    "-v, --version",
    "-V, --verbosity=value",
    "--v4l2-sink=/dev/videoN",
    "--v4l2-buffer=ms",
    "--video-buffer=ms",
    "--video-codec=name",
    "--video-codec-options=key[:type]=value[,...]",
    "--video-encoder=name",
    "--video-source=source",
    "-w, --stay-awake",
    "--window-borderless",
    "--window-title=text",
    "--window-x=value",
    "--window-y=value",
    "--window-width=value",
    "--window-height=value",
    "-x, --flex-display",
};

// Checks that no wrapped line (the help texts and descriptions, indented by 8) is wider than
// cols, except a line holding one single word. Headers and key names are never wrapped.
void expect_wrapped(const std::vector<std::string>& lines, std::size_t cols) {
  for (const auto& line : lines) {
    if (line.rfind("        ", 0) == 0 && line.size() > cols) {
      std::string trimmed = line.substr(line.find_first_not_of(' '));
      EXPECT_EQ(trimmed.find(' '), std::string::npos) << "too wide for " << cols << ": '" << line << "'";
    }
  }
}

// Help texts whose wording is fixed, with "\n" for their own line breaks.
struct fixed_help {
  const char* option;
  const char* text;
};
const fixed_help fixed_help_texts[] = {
    {"--audio-bit-rate",
     "Encode the audio at the given bit rate, expressed in bits/s. Unit suffixes are supported: 'K' (x1000) and 'M' (x1000000).\n"
     "Default is 128K (128000)."},
    {"--audio-buffer",
     "Configure the audio buffering delay (in milliseconds).\n"
     "Lower values decrease the latency, but increase the likelihood of buffer underrun (causing audio glitches).\n"
     "Default is 50."},
    {"--audio-codec",
     "Select an audio codec (opus, aac, flac or raw).\n"
     "Default is opus."},
    {"--audio-output-buffer",
     "Configure the size of the SDL audio output buffer (in milliseconds).\n"
     "Do not change this setting unless you have a good reason.\n"
     "Default is 10."},
    {"--video-bit-rate",
     "Encode the video at the given bit rate, expressed in bits/s. Unit suffixes are supported: 'K' (x1000) and 'M' (x1000000).\n"
     "Default is 8M (8000000)."},
    {"--background-color",
     "Set the background color, encoded as hexadecimal color code (#RGB or #RRGGBB).\n"
     "Default is #222 (dark gray)."},
    {"--camera-ar",
     "Select the camera size by its aspect ratio (+/- 10%).\n"
     "Possible values are \"sensor\" (use the camera sensor aspect ratio), \"<num>:<den>\" (e.g. \"4:3\") or \"<value>\" (e.g. \"1.6\")."},
    {"--camera-fps",
     "Specify the camera capture frame rate.\n"
     "If not specified, Android's default frame rate (30 fps) is used."},
    {"--crop",
     "Crop the device screen on the server.\n"
     "The values are expressed in the device natural orientation (typically, portrait for a phone, landscape for a tablet)."},
    {"--display-id",
     "Specify the device display id to mirror.\n"
     "The available display ids can be listed by:\n"
     "    kxmirror --list-displays\n"
     "Default is 0."},
    {"--max-size",
     "Limit both the width and height of the video.\n"
     "For display mirroring, the other dimension is computed so that the device aspect ratio is preserved (except for flex displays).\n"
     "For camera mirroring, the value is used to select the camera source size instead.\n"
     "Default is 0 (unlimited)."},
    {"--min-size-alignment",
     "Configure the minimum video size alignment.\n"
     "This is a power-of-2 value (1, 2, 4, 8 or 16) that the video width and height must be multiples of.\n"
     "The actual alignment will be the maximum of this value and the video codec's alignment requirement.\n"
     "Default is 1."},
    {"--mouse-bind",
     "Configure bindings of secondary clicks.\n"
     "The argument must be one or two sequences (separated by ':') of exactly 4 characters, one for each secondary click (in order: right click, middle click, 4th click, 5th click).\n"
     "The first sequence defines the primary bindings, used when a mouse button is pressed alone. The second sequence defines the secondary bindings, used when a mouse button is pressed while the Shift key is held.\n"
     "If the second sequence of bindings is omitted, then it is the same as the first one.\n"
     "Each character must be one of the following:\n"
     " '+': forward the click to the device\n"
     " '-': ignore the click\n"
     " 'b': trigger shortcut BACK (or turn screen on if off)\n"
     " 'h': trigger shortcut HOME\n"
     " 's': trigger shortcut APP_SWITCH\n"
     " 'n': trigger shortcut \"expand notification panel\"\n"
     "Default is 'bhsn:++++' for SDK mouse, and '++++:bhsn' for AOA and UHID."},
    {"--new-display",
     "Create a new display with the specified resolution and density. If not provided, they default to the main display dimensions and DPI.\n"
     "Examples:\n"
     "    --new-display=1920x1080\n"
     "    --new-display=1920x1080/420  # force 420 dpi\n"
     "    --new-display         # main display size and density\n"
     "    --new-display=/240    # main display size and 240 dpi"},
    {"--no-cleanup",
     "By default, kxmirror removes the server binary from the device and restores the device state (show touches, stay awake and power mode) on exit.\n"
     "This option disables this cleanup."},
    {"--no-clipboard-autosync",
     "By default, kxmirror automatically synchronizes the computer clipboard to the device clipboard before injecting Ctrl+v, and the device clipboard to the computer clipboard whenever it changes.\n"
     "This option disables this automatic synchronization."},
    {"--no-downsize-on-error",
     "By default, on MediaCodec error, kxmirror automatically tries again with a lower definition.\n"
     "This option disables this behavior."},
    {"--otg",
     "Run in OTG mode: simulate physical keyboard and mouse, as if the computer keyboard and mouse were plugged directly to the device via an OTG cable.\n"
     "In this mode, adb (USB debugging) is not necessary, and mirroring is disabled.\n"
     "LAlt, LSuper or RSuper toggle the mouse capture mode, to give control of the mouse back to the computer.\n"
     "Keyboard and mouse may be disabled separately using--keyboard=disabled and --mouse=disabled.\n"
     "It may only work over USB.\n"
     "See --keyboard, --mouse and --gamepad."},
    {"--port",
     "Set the TCP port (range) used by the client to listen.\n"
     "Default is 27183:27199."},
    {"--pause-on-exit",
     "Configure pause on exit. Possible values are \"true\" (always pause on exit), \"false\" (never pause on exit) and \"if-error\" (pause only if an error occurred).\n"
     "This is useful to prevent the terminal window from automatically closing, so that error messages can be read.\n"
     "Default is \"false\".\n"
     "Passing the option without argument is equivalent to passing \"true\"."},
    {"--push-target",
     "Set the target directory for pushing files to the device by drag & drop. It is passed as is to \"adb push\".\n"
     "Default is \"/sdcard/Download/\"."},
    {"--record",
     "Record screen to file.\n"
     "The format is determined by the --record-format option if set, or by the file extension."},
    {"--render-fit",
     "Set the render-fit mode to configure how the rendering fits the window.\n"
     "Possible values are \"letterbox\", \"stretched\" and \"unscaled\".\n"
     "\"letterbox\": preserve the aspect ratio and fit the window as best as possible (black bars are added either at the top and bottom or at the sides if needed).\n"
     "\"stretched\": fit the window without preserving the aspect ratio.\n"
     "\"unscaled\": render the display without scaling.\n"
     "Default is \"letterbox\", unless --flex-display is set, in which case it is \"unscaled\"."},
    {"--require-audio",
     "By default, kxmirror mirrors only the video when audio capture fails on the device. This option makes kxmirror fail if audio is enabled but does not work."},
    {"--shortcut-mod",
     "Specify the modifiers to use for kxmirror shortcuts.\n"
     "Possible keys are \"lctrl\", \"rctrl\", \"lalt\", \"ralt\", \"lsuper\" and \"rsuper\".\n"
     "Several shortcut modifiers can be specified, separated by ','.\n"
     "For example, to use either LCtrl or LSuper for kxmirror shortcuts, pass \"lctrl,lsuper\".\n"
     "Default is \"lalt,lsuper\" (left-Alt or left-Super)."},
    {"--start-app",
     "Start an Android app, by its exact package name.\n"
     "Add a '?' prefix to select an app whose name starts with the given name, case-insensitive (retrieving app names on the device may take some time):\n"
     "    kxmirror --start-app=?firefox\n"
     "Add a '+' prefix to force-stop before starting the app:\n"
     "    kxmirror --new-display --start-app=+org.mozilla.firefox\n"
     "Both prefixes can be used, in that order:\n"
     "    kxmirror --start-app=+?firefox"},
    {"--tcpip",
     "Configure and connect the device over TCP/IP.\n"
     "If a destination address is provided, then kxmirror connects to this address before starting. The device must listen on the given TCP port (default is 5555).\n"
     "If no destination address is provided, then kxmirror attempts to find the IP address of the current device (typically connected over USB), enables TCP/IP mode, then connects to this address before starting.\n"
     "Prefix the address with a '+' to force a reconnection."},
    {"--tunnel-host",
     "Set the IP address of the adb tunnel to reach the vistrel server. This option automatically enables --force-adb-forward.\n"
     "Default is localhost."},
    {"--tunnel-port",
     "Set the TCP port of the adb tunnel to reach the vistrel server. This option automatically enables --force-adb-forward.\n"
     "Default is 0 (not forced): the local port used for establishing the tunnel will be used."},
    {"--verbosity",
     "Set the log level (verbose, debug, info, warn or error).\n"
     "Default is info."},
    {"--video-buffer",
     "Add a buffering delay (in milliseconds) before displaying video frames.\n"
     "This increases latency to compensate for jitter.\n"
     "Default is 0 (no buffering)."},
    {"--video-codec",
     "Select a video codec (h264, h265 or av1).\n"
     "Default is h264."},
    {"--video-source",
     "Select the video source (display or camera).\n"
     "Camera mirroring requires Android 12+.\n"
     "Default is display."},
    {"--window-x",
     "Set the initial window horizontal position.\n"
     "Default is \"auto\"."},
    {"--window-width",
     "Set the initial window width.\n"
     "Default is 0 (automatic)."},
};

// The header printed for an option name: "-b, --video-bit-rate=value" for "--video-bit-rate".
std::string header_of(const std::string& option) {
  for (const char* header : option_headers) {
    std::string h = header;
    std::size_t at = h.find(option);
    if (at != std::string::npos && (at == 0 || h[at - 1] == ' ')) {
      std::size_t end = at + option.size();
      if (end == h.size() || h[end] == '=' || h[end] == '[') {
        return h;
      }
    }
  }
  return {};
}

TEST(Program, FixedHelpTextsAreVerbatim) {
  // On a terminal wide enough, only the texts' own line breaks remain.
  child_result wide = testing::run_in_pty({bin, "-h"}, 2000);
  ASSERT_EQ(wide.exit_code, 0);
  std::string out;
  for (char c : wide.out) {
    if (c != '\r') {
      out += c;
    }
  }
  for (const auto& h : fixed_help_texts) {
    std::string header = header_of(h.option);
    ASSERT_FALSE(header.empty()) << h.option;
    std::string block = "\n    " + header + "\n        ";
    for (const char* p = h.text; *p; ++p) {
      block += *p;
      if (*p == '\n') {
        block += "        ";
      }
    }
    block += "\n";
    EXPECT_NE(out.find(block), std::string::npos) << "help of " << h.option << " differs; expected:" << block;
  }
}

TEST(Program, UsageTextLayout) {
  child_result r = run_child({bin, "-h"});
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  const std::string& out = r.out;
  ASSERT_EQ(out.rfind(banner + "Usage: " + bin + " [options]\n\nOptions:\n", 0), 0u) << out.substr(0, 200);

  // Every option header, in order, each as "\n    <header>\n".
  std::size_t pos = 0;
  for (const char* header : option_headers) {
    std::size_t found = out.find(std::string("\n\n    ") + header + "\n", pos);
    ASSERT_NE(found, std::string::npos) << "header missing or out of order: " << header;
    pos = found + 1;
  }

  // Help texts wrapped at 80 columns with an indent of 8 (standard error is not a terminal).
  EXPECT_NE(out.find("\n    -m, --max-size=value\n"
                     "        Limit both the width and height of the video.\n"
                     "        For display mirroring, the other dimension is computed so that the\n"
                     "        device aspect ratio is preserved (except for flex displays).\n"),
            std::string::npos);
  EXPECT_NE(out.find("\n    -K\n        Same as --keyboard=uhid, or --keyboard=aoa if --otg is set.\n"),
            std::string::npos);
  EXPECT_NE(out.find("\n    --display-id=id\n"
                     "        Specify the device display id to mirror.\n"
                     "        The available display ids can be listed by:\n"
                     "            kxmirror --list-displays\n"
                     "        Default is 0.\n"),
            std::string::npos);

  EXPECT_NE(out.find("\nShortcuts:\n"
                     "    In the following list, MOD is the shortcut modifier. By default, it's (left)\n"
                     "    Alt or (left) Super, but it can be configured by --shortcut-mod (see above).\n"
                     "\n    MOD+q\n        Quit\n"
                     "\n    MOD+f\n    F11\n        Switch fullscreen mode\n"),
            std::string::npos);
  EXPECT_NE(out.find("\n    MOD+b\n    MOD+Backspace\n    Right-click (when screen is on)\n        Click on BACK\n"),
            std::string::npos);
  EXPECT_NE(out.find("\n    MOD+v\n"
                     "        Copy computer clipboard to device, then paste (inject PASTE keycode,\n"
                     "        Android >= 7 only)\n"),
            std::string::npos);

  EXPECT_NE(out.find("\nEnvironment variables:\n"
                     "    ADB\n        Path to adb executable\n"
                     "\n    ANDROID_SERIAL\n"
                     "        Device serial to use if no selector (-s, -d, -e or --tcpip=<addr>) is\n"
                     "        specified\n"
                     "\n    KXMIRROR_ICON_DIR\n        Path to the icon directory\n"
                     "\n    KXMIRROR_SERVER_PATH\n        Path to the server binary\n"),
            std::string::npos);

  std::string exit_status =
      "\nExit status:\n"
      "      0  Normal program termination\n"
      "      1  Start failure\n"
      "      2  Device disconnected while running\n";
  ASSERT_GE(out.size(), exit_status.size());
  EXPECT_EQ(out.substr(out.size() - exit_status.size()), exit_status);

  expect_wrapped(lines_of(out), 80);
}

TEST(Program, UsageFollowsTheTerminalWidthWithAMinimumOf20) {
  child_result narrow = testing::run_in_pty({bin, "-h"}, 18);
  ASSERT_EQ(narrow.exit_code, 0);
  auto lines = lines_of(narrow.out);
  expect_wrapped(lines, 20);
  bool some_line_uses_20 = false;
  for (const auto& line : lines) {
    some_line_uses_20 |= line.size() > 18 && line.size() <= 20;
  }
  EXPECT_TRUE(some_line_uses_20);
  // Exit-code texts longer than the line continue 9 columns in.
  EXPECT_NE(narrow.out.find("      2  Device\r\n         disconnected\r\n"), std::string::npos) << narrow.out;

  child_result wide = testing::run_in_pty({bin, "-h"}, 120);
  ASSERT_EQ(wide.exit_code, 0);
  auto wide_lines = lines_of(wide.out);
  expect_wrapped(wide_lines, 120);
  bool some_line_beyond_80 = false;
  for (const auto& line : wide_lines) {
    some_line_beyond_80 |= line.size() > 80;
  }
  EXPECT_TRUE(some_line_beyond_80);

  // With standard error away from the terminal, the usage keeps 80 columns.
  child_result redirected = testing::run_in_pty({bin, "-h"}, 120, true);
  ASSERT_EQ(redirected.exit_code, 0);
  auto redirected_lines = lines_of(redirected.out);
  expect_wrapped(redirected_lines, 80);
  EXPECT_NE(redirected.out.find("\r\n        For display mirroring, the other dimension is computed so that the\r\n"),
            std::string::npos);
}

TEST(Program, RefusedCommandLinesExitWith1) {
  struct refused_case {
    std::vector<std::string> args;
    std::string err;
  };
  const refused_case cases[] = {
      {{"-h", "--no-video", "--no-audio", "--no-control"},
       "ERROR: No video, no audio, no control, no OTG: nothing to do\n"},
      {{"-b", "2148M"}, "ERROR: Could not parse bit-rate: 2148M\n"},
      {{"--window-x=-32768"}, "ERROR: Could not parse window position: value (-32768) out-of-range (-32767; 32767)\n"},
      {{"--foo"}, bin + ": unknown option -- foo\n"},
      {{"--tcpip", "10.0.0.1"}, "ERROR: Unexpected additional argument: 10.0.0.1\n"},
  };
  for (const auto& c : cases) {
    child_result r = run_child([&] {
      std::vector<std::string> argv{bin};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      return argv;
    }());
    EXPECT_EQ(r.exit_code, 1) << c.err;
    EXPECT_EQ(r.out, banner) << c.err;
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(Program, AClosedOutputDoesNotKillTheProgram) {
  // The reading end is closed before the program starts: every write of the usage text
  // meets a pipe without reader.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(bin.c_str()), const_cast<char*>("-h"), nullptr};
  char* envp[] = {const_cast<char*>("ADB=/nonexistent/adb"), nullptr};
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, bin.c_str(), &actions, nullptr, argv, envp), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  int status;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Program, PauseOnExitWaitsForEnterEvenWhenTheParseFailedBeforeIt) {
  testing::running_child child = testing::start_child({bin, "--foo", "--pause-on-exit"});
  ASSERT_GT(child.pid, 0);
  std::string out = testing::read_until(child.out_fd, "Press Enter to continue...\n", 5000);
  EXPECT_NE(out.find(bin + ": unknown option -- foo\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Press Enter to continue...\n"), std::string::npos) << out;
  int code = -1;
  EXPECT_FALSE(testing::wait_child(child.pid, 300, &code)) << "exited without waiting for Enter";
  ASSERT_EQ(write(child.in_fd, "\n", 1), 1);
  EXPECT_TRUE(testing::wait_child(child.pid, 5000, &code));
  EXPECT_EQ(code, 1);
  close(child.in_fd);
  close(child.out_fd);
}

TEST(Program, NoPauseByDefaultWithoutATerminal) {
  child_result r = run_child({bin, "--foo"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out.find("Press Enter"), std::string::npos);
}

// Started alone in a terminal of its own (as a terminal window opened for it), a failing
// run waits for Enter; a successful one does not.
TEST(Program, DefaultPauseIfErrorInATerminalOfItsOwn) {
  int master;
  struct winsize ws = {};
  ws.ws_col = 80;
  ws.ws_row = 24;
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("ADB", "/nonexistent/adb", 1);
    execl(bin.c_str(), bin.c_str(), "--foo", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string out = testing::read_until(master, "Press Enter to continue...", 5000);
  EXPECT_NE(out.find("Press Enter to continue..."), std::string::npos) << out;
  int code = -1;
  EXPECT_FALSE(testing::wait_child(pid, 300, &code));
  ASSERT_EQ(write(master, "\n", 1), 1);
  EXPECT_TRUE(testing::wait_child(pid, 5000, &code));
  EXPECT_EQ(code, 1);
  close(master);

  child_result ok = testing::run_in_pty({bin, "-v"}, 80);
  EXPECT_EQ(ok.exit_code, 0);
  EXPECT_EQ(ok.out.find("Press Enter"), std::string::npos);
}

}  // namespace
}  // namespace kxmirror
