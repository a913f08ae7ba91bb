#include "server.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "adb/adb.h"
#include "util/env.h"
#include "util/file.h"
#include "util/log.h"
#include "util/net_intr.h"
#include "util/process_intr.h"
#include "util/str.h"

namespace kxmirror {

namespace {

constexpr const char* SERVER_FILENAME = "kxmirror-server";
constexpr const char* DEVICE_SERVER_PATH = "/data/local/tmp/kxmirror-server.jar";
constexpr const char* DEVICE_SERVER_CLASS = "com.dorvanta.vistrel.Server";
constexpr const char* DEVICE_SERVER_VERSION = "4.0";
constexpr std::uint16_t DEFAULT_TCPIP_PORT = 5555;
constexpr unsigned FORWARD_ATTEMPTS = 100;
constexpr vl_tick FORWARD_DELAY = VL_TICK_FROM_MS(100);
constexpr unsigned TCPIP_CHECKS = 40;
constexpr vl_tick TCPIP_CHECK_DELAY = VL_TICK_FROM_MS(250);
constexpr vl_tick SERVER_EXIT_WAIT = VL_TICK_FROM_SEC(1);

// Characters the device's shell would interpret. Control characters (tab included) are refused
// too: a value reaching the shell must stay one plain word.
constexpr const char UNSAFE_PARAM_CHARS[] = " ;'\"*$?&`#\\|<>[]{}()!~\r\n";

std::optional<std::string> get_server_path() {
  if (std::optional<std::string> path = vl_get_env("KXMIRROR_SERVER_PATH")) {
    LOGD("Using KXMIRROR_SERVER_PATH: %s", path->c_str());
    return path;
  }
  std::optional<std::string> local = vl_file_get_local_path(SERVER_FILENAME);
  if (!local) {
    LOGE("Could not get local file path, using %s from current directory", SERVER_FILENAME);
    return std::string(SERVER_FILENAME);
  }
  LOGD("Using server (portable): %s", local->c_str());
  return local;
}

bool push_server(vl_intr* intr, const char* serial) {
  std::optional<std::string> server_path = get_server_path();
  if (!server_path) {
    return false;
  }
  if (!vl_file_is_regular(server_path->c_str())) {
    std::fprintf(stderr, "'%s' does not exist or is not a regular file\n", server_path->c_str());
    return false;
  }
  return vl_adb_push(intr, serial, server_path->c_str(), DEVICE_SERVER_PATH, 0);
}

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

std::optional<std::vector<std::string>> build_server_command(const vl_server* server) {
  const vl_server_params& p = server->params;
  server_args a;
  a.add(vl_adb_get_executable());
  a.add("-s");
  a.add(server->serial);
  a.add("shell");
  a.add(std::string("CLASSPATH=") + DEVICE_SERVER_PATH);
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
  if (server->tunnel.forward) {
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

// Starts the device server through adb, its output shared with ours.
vl_pid execute_server(vl_server* server) {
  std::optional<std::vector<std::string>> words = build_server_command(server);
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

// Waits on the condition variable until the deadline; false when the server was stopped.
bool wait_unless_stopped(vl_server* server, vl_tick deadline) {
  std::unique_lock lock(server->mutex);
  while (!server->stopped) {
    vl_tick remaining = deadline - vl_tick_now();
    if (remaining <= 0) {
      break;
    }
    server->cond.wait_for(lock, std::chrono::microseconds(remaining));
  }
  return !server->stopped;
}

void close_socket_logged(vl_socket socket, const char* what) {
  if (socket && !net_close(socket)) {
    LOGW("Could not close %s socket", what);
  }
}

// Connects to a forward tunnel; the device server answers the first connection with one byte.
vl_socket connect_to_server(vl_server* server, std::uint32_t host, std::uint16_t port) {
  for (unsigned attempts = FORWARD_ATTEMPTS; attempts > 0; --attempts) {
    LOGD("Remaining connection attempts: %u", attempts);
    vl_socket socket = net_socket();
    if (socket) {
      if (net_connect_intr(&server->intr, socket, host, port)) {
        char byte;
        // The adb daemon accepts at once even when nothing listens on the device: only a
        // byte from the device server proves it is there.
        if (net_recv_intr(&server->intr, socket, &byte, 1) == 1) {
          return socket;
        }
      }
      net_close(socket);
    }
    if (vl_intr_is_interrupted(&server->intr)) {
      break;
    }
    if (attempts > 1 && !wait_unless_stopped(server, vl_tick_now() + FORWARD_DELAY)) {
      LOGI("Connection attempt stopped");
      break;
    }
  }
  return nullptr;
}

vl_socket connect_plain(vl_server* server, std::uint32_t host, std::uint16_t port) {
  vl_socket socket = net_socket();
  if (!socket) {
    return nullptr;
  }
  if (!net_connect_intr(&server->intr, socket, host, port)) {
    net_close(socket);
    return nullptr;
  }
  return socket;
}

bool connect_sockets(vl_server* server, vl_server_info* info) {
  const vl_server_params& p = server->params;
  vl_adb_tunnel& tunnel = server->tunnel;
  vl_socket video = nullptr;
  vl_socket audio = nullptr;
  vl_socket control = nullptr;
  bool ok = true;

  if (!tunnel.forward) {
    if (p.video) {
      video = net_accept_intr(&server->intr, tunnel.server_socket);
      ok = video != nullptr;
    }
    if (ok && p.audio) {
      audio = net_accept_intr(&server->intr, tunnel.server_socket);
      ok = audio != nullptr;
    }
    if (ok && p.control) {
      control = net_accept_intr(&server->intr, tunnel.server_socket);
      ok = control != nullptr;
    }
  } else {
    std::uint32_t host = p.tunnel_host ? p.tunnel_host : IPV4_LOCALHOST;
    std::uint16_t port = p.tunnel_port ? p.tunnel_port : tunnel.local_port;
    bool first = true;
    auto connect_one = [&](vl_socket* out) {
      *out = first ? connect_to_server(server, host, port) : connect_plain(server, host, port);
      first = false;
      return *out != nullptr;
    };
    if (p.video) {
      ok = connect_one(&video);
    }
    if (ok && p.audio) {
      ok = connect_one(&audio);
    }
    if (ok && p.control) {
      ok = connect_one(&control);
    }
  }

  if (ok && control) {
    // Control messages are small and latency-sensitive.
    net_set_tcp_nodelay(control, true);
  }

  // The tunnel is not needed any more once the sockets are connected.
  vl_adb_tunnel_close(&tunnel, &server->intr, server->serial.c_str(), server->device_socket_name.c_str());

  if (ok) {
    vl_socket first = video ? video : audio ? audio : control;
    char* name = info->device_name;
    ssize_t r = net_recv_all_intr(&server->intr, first, name, VL_DEVICE_NAME_FIELD_LENGTH);
    name[VL_DEVICE_NAME_FIELD_LENGTH - 1] = '\0';
    if (r != static_cast<ssize_t>(VL_DEVICE_NAME_FIELD_LENGTH)) {
      LOGE("Could not retrieve device information");
      ok = false;
    }
  }

  if (!ok) {
    close_socket_logged(video, "video");
    close_socket_logged(audio, "audio");
    close_socket_logged(control, "control");
    return false;
  }
  server->video_socket = video;
  server->audio_socket = audio;
  server->control_socket = control;
  return true;
}

std::string append_port(const std::string& ip, std::uint16_t port) { return ip + ":" + std::to_string(port); }

std::optional<std::uint16_t> read_tcpip_port(vl_server* server, const char* serial) {
  std::optional<std::string> value = vl_adb_getprop(&server->intr, serial, "service.adb.tcp.port", VL_ADB_SILENT);
  if (!value) {
    return std::nullopt;
  }
  std::optional<long> port = vl_str_parse_integer(value->c_str());
  if (!port || *port <= 0 || *port > 65535) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(*port);
}

bool tcpip_enabled_on_default_port(vl_server* server, const char* serial) {
  std::optional<std::uint16_t> port = read_tcpip_port(server, serial);
  return port && *port == DEFAULT_TCPIP_PORT;
}

// Switches the device to adb over TCP/IP if needed; the port in use, or none.
std::optional<std::uint16_t> enable_tcpip(vl_server* server, const char* serial) {
  if (std::optional<std::uint16_t> port = read_tcpip_port(server, serial)) {
    LOGI("TCP/IP mode already enabled on port %u", static_cast<unsigned>(*port));
    return port;
  }

  LOGI("Enabling TCP/IP mode on port %u...", static_cast<unsigned>(DEFAULT_TCPIP_PORT));
  if (!vl_adb_tcpip(&server->intr, serial, DEFAULT_TCPIP_PORT, VL_ADB_NO_STDOUT)) {
    LOGE("Could not restart adbd in TCP/IP mode");
    return std::nullopt;
  }

  if (!tcpip_enabled_on_default_port(server, serial)) {
    LOGI("Waiting for TCP/IP mode enabled...");
    bool enabled = false;
    for (unsigned i = 0; i < TCPIP_CHECKS && !enabled; ++i) {
      if (!wait_unless_stopped(server, vl_tick_now() + TCPIP_CHECK_DELAY)) {
        LOGI("TCP/IP mode waiting interrupted");
        return std::nullopt;
      }
      enabled = tcpip_enabled_on_default_port(server, serial);
    }
    if (!enabled) {
      return std::nullopt;
    }
  }
  LOGI("TCP/IP mode enabled on port %u", static_cast<unsigned>(DEFAULT_TCPIP_PORT));
  return DEFAULT_TCPIP_PORT;
}

bool connect_and_log(vl_server* server, const std::string& ip_port) {
  LOGI("Connecting to %s...", ip_port.c_str());
  if (!vl_adb_connect(&server->intr, ip_port.c_str(), 0)) {
    LOGE("Could not connect to %s", ip_port.c_str());
    return false;
  }
  LOGI("Connected to %s", ip_port.c_str());
  return true;
}

// --tcpip=[+]ip[:port]: connect to that address, no device list.
bool configure_tcpip_known_address(vl_server* server, const char* addr) {
  bool disconnect_first = addr[0] == '+';
  if (disconnect_first) {
    ++addr;
  }
  std::string ip_port = addr;
  if (ip_port.find(':') == std::string::npos) {
    ip_port = append_port(ip_port, DEFAULT_TCPIP_PORT);
  }
  if (disconnect_first) {
    vl_adb_disconnect(&server->intr, ip_port.c_str(), VL_ADB_SILENT);
  }
  if (!connect_and_log(server, ip_port)) {
    return false;
  }
  server->serial = ip_port;
  return true;
}

// --tcpip without an address: switch the selected USB device to TCP/IP and connect to it.
bool configure_tcpip_unknown_address(vl_server* server, const std::string& serial) {
  if (vl_adb_device_get_type(serial.c_str()) == VL_ADB_DEVICE_TYPE_TCPIP) {
    LOGI("Device already connected via TCP/IP: %s", serial.c_str());
    server->serial = serial;
    return true;
  }
  LOGI("Switching device %s to TCP/IP...", serial.c_str());
  std::optional<std::string> ip = vl_adb_get_device_ip(&server->intr, serial.c_str(), 0);
  if (!ip) {
    LOGE("Device IP not found");
    return false;
  }
  std::optional<std::uint16_t> port = enable_tcpip(server, serial.c_str());
  if (!port) {
    return false;
  }
  std::string ip_port = append_port(*ip, *port);
  if (!connect_and_log(server, ip_port)) {
    return false;
  }
  server->serial = ip_port;
  return true;
}

bool choose_device(vl_server* server) {
  const vl_server_params& p = server->params;
  if (p.tcpip_dst) {
    return configure_tcpip_known_address(server, p.tcpip_dst);
  }

  vl_adb_device_selector selector;
  std::optional<std::string> env_serial;
  if (p.req_serial) {
    selector = {VL_ADB_DEVICE_SELECT_SERIAL, p.req_serial};
  } else if (p.select_usb) {
    selector = {VL_ADB_DEVICE_SELECT_USB, nullptr};
  } else if (p.select_tcpip) {
    selector = {VL_ADB_DEVICE_SELECT_TCPIP, nullptr};
  } else if ((env_serial = vl_get_env("ANDROID_SERIAL"))) {
    LOGI("Using ANDROID_SERIAL: %s", env_serial->c_str());
    selector = {VL_ADB_DEVICE_SELECT_SERIAL, env_serial->c_str()};
  }

  std::optional<vl_adb_device> device = vl_adb_select_device(&server->intr, selector, 0);
  if (!device) {
    return false;
  }
  if (p.tcpip) {
    return configure_tcpip_unknown_address(server, device->serial);
  }
  server->serial = std::move(device->serial);
  return true;
}

void on_server_process_terminated(void* userdata) {
  auto* server = static_cast<vl_server*>(userdata);
  // Wake any pending connect or accept: the device server will never answer now.
  vl_intr_interrupt(&server->intr);
  if (server->cbs->on_disconnected) {
    server->cbs->on_disconnected(server, server->cbs_userdata);
  }
  LOGD("Server terminated");
}

const vl_process_listener server_process_listener = {on_server_process_terminated};

void kill_adb_if_requested(vl_server* server) {
  if (server->params.kill_adb_on_close) {
    LOGI("Killing adb server...");
    vl_adb_kill_server(nullptr, VL_ADB_SILENT);
  }
}

// Runs a listing request: the device server prints the list and exits.
bool run_listing(vl_server* server) {
  vl_pid pid = execute_server(server);
  if (pid == VL_PROCESS_NONE) {
    return false;
  }
  // Registered so that a stop (Ctrl+C) ends a listing that hangs.
  bool registered = vl_intr_set_process(&server->intr, pid);
  if (!registered) {
    vl_process_terminate(pid);
  }
  vl_process_wait(pid, false);
  if (registered) {
    vl_intr_set_process(&server->intr, VL_PROCESS_NONE);
  }
  vl_process_close(pid);
  return true;
}

int run_server(void* data) {
  auto* server = static_cast<vl_server*>(data);
  const vl_server_params& p = server->params;
  vl_pid pid = VL_PROCESS_NONE;
  vl_process_observer observer;
  bool observer_started = false;

  auto fail = [&]() {
    if (server->tunnel.enabled) {
      vl_adb_tunnel_close(&server->tunnel, &server->intr, server->serial.c_str(), server->device_socket_name.c_str());
    }
    if (pid != VL_PROCESS_NONE) {
      vl_process_terminate(pid);
      vl_process_wait(pid, false);
    }
    if (observer_started) {
      vl_process_observer_join(&observer);
      vl_process_observer_destroy(&observer);
    }
    if (pid != VL_PROCESS_NONE) {
      vl_process_close(pid);
    }
    kill_adb_if_requested(server);
    server->cbs->on_connection_failed(server, server->cbs_userdata);
    return 0;
  };

  if (!vl_adb_start_server(&server->intr, 0)) {
    LOGE("Could not start adb server");
    return fail();
  }
  if (!choose_device(server)) {
    return fail();
  }
  LOGD("Device serial: %s", server->serial.c_str());

  if (!push_server(&server->intr, server->serial.c_str())) {
    return fail();
  }

  if (p.list) {
    if (!run_listing(server)) {
      return fail();
    }
    server->cbs->on_connected(server, server->cbs_userdata);
    return 0;
  }

  if (!vl_adb_tunnel_open(&server->tunnel, &server->intr, server->serial.c_str(), server->device_socket_name.c_str(),
                          p.port_range, p.force_adb_forward)) {
    return fail();
  }

  pid = execute_server(server);
  if (pid == VL_PROCESS_NONE) {
    return fail();
  }

  observer_started = vl_process_observer_init(&observer, pid, &server_process_listener, server);
  if (!observer_started) {
    return fail();
  }

  if (!connect_sockets(server, &server->info)) {
    return fail();
  }

  server->cbs->on_connected(server, server->cbs_userdata);

  {
    std::unique_lock lock(server->mutex);
    server->cond.wait(lock, [server] { return server->stopped; });
  }

  // Wake the threads reading or writing the sockets.
  if (server->video_socket) {
    net_interrupt(server->video_socket);
  }
  if (server->audio_socket) {
    net_interrupt(server->audio_socket);
  }
  if (server->control_socket) {
    net_interrupt(server->control_socket);
  }

  // The device server ends when its sockets close; give it a moment.
  if (!vl_process_observer_timedwait(&observer, vl_tick_now() + SERVER_EXIT_WAIT)) {
    LOGW("Killing the server...");
    vl_process_terminate(pid);
  }
  vl_process_observer_join(&observer);
  vl_process_observer_destroy(&observer);
  vl_process_close(pid);

  kill_adb_if_requested(server);
  return 0;
}

}  // namespace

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

bool vl_server_init(vl_server* server, const vl_server_params& params, const vl_server_callbacks* cbs,
                    void* cbs_userdata) {
  server->params = params;
  if (!vl_adb_init()) {
    return false;
  }
  if (!vl_intr_init(&server->intr)) {
    vl_adb_destroy();
    return false;
  }
  server->serial.clear();
  char name[32];
  std::snprintf(name, sizeof(name), "kxmirror_%08" PRIx32, params.scid);
  server->device_socket_name = name;
  server->stopped = false;
  vl_adb_tunnel_init(&server->tunnel);
  server->video_socket = nullptr;
  server->audio_socket = nullptr;
  server->control_socket = nullptr;
  server->info = {};
  server->cbs = cbs;
  server->cbs_userdata = cbs_userdata;
  return true;
}

bool vl_server_start(vl_server* server) {
  if (!vl_thread_create(&server->thread, run_server, "kxmirror-server", server)) {
    LOGE("Could not create server thread");
    return false;
  }
  return true;
}

void vl_server_stop(vl_server* server) {
  std::lock_guard lock(server->mutex);
  server->stopped = true;
  server->cond.notify_all();
  vl_intr_interrupt(&server->intr);
}

void vl_server_join(vl_server* server) { vl_thread_join(&server->thread); }

void vl_server_destroy(vl_server* server) {
  if (server->video_socket) {
    net_close(server->video_socket);
    server->video_socket = nullptr;
  }
  if (server->audio_socket) {
    net_close(server->audio_socket);
    server->audio_socket = nullptr;
  }
  if (server->control_socket) {
    net_close(server->control_socket);
    server->control_socket = nullptr;
  }
  server->serial.clear();
  server->device_socket_name.clear();
  vl_intr_destroy(&server->intr);
  vl_adb_destroy();
}

}  // namespace kxmirror
