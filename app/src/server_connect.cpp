#include "server_connect.h"

#include <cstdio>
#include <optional>
#include <string>

#include "adb/adb.h"
#include "server_command.h"
#include "util/env.h"
#include "util/file.h"
#include "util/log.h"
#include "util/net_intr.h"
#include "util/str.h"

namespace kxmirror {

bool vl_server_wait_unless_stopped(vl_server* server, vl_tick deadline) {
  vl_lock_guard lock(&server->mutex);
  while (!server->stopped) {
    if (!vl_cond_timedwait(&server->cond, &server->mutex, deadline)) {
      break;  // the deadline passed
    }
  }
  return !server->stopped;
}

namespace {

constexpr const char* SERVER_FILENAME = "kxmirror-server";
constexpr std::uint16_t DEFAULT_TCPIP_PORT = 5555;
constexpr unsigned FORWARD_ATTEMPTS = 100;
constexpr vl_tick FORWARD_DELAY = VL_TICK_FROM_MS(100);
constexpr unsigned TCPIP_CHECKS = 40;
constexpr vl_tick TCPIP_CHECK_DELAY = VL_TICK_FROM_MS(250);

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
  return vl_adb_push(intr, serial, server_path->c_str(), VL_DEVICE_SERVER_PATH, 0);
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
    if (attempts > 1 && !vl_server_wait_unless_stopped(server, vl_tick_now() + FORWARD_DELAY)) {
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

bool connect_sockets(vl_server* server) {
  vl_server_info* info = &server->info;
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
      if (!vl_server_wait_unless_stopped(server, vl_tick_now() + TCPIP_CHECK_DELAY)) {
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

}  // namespace

bool vl_server_choose_device(vl_server* server) { return choose_device(server); }

bool vl_server_push(vl_server* server) { return push_server(&server->intr, server->serial.c_str()); }

bool vl_server_connect_sockets(vl_server* server) { return connect_sockets(server); }

}  // namespace kxmirror
