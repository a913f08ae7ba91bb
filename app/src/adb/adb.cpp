#include "adb/adb.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "adb/adb_parser.h"
#include "util/env.h"
#include "util/log.h"
#include "util/process_intr.h"

namespace kxmirror {

namespace {

std::string adb_executable;

constexpr std::size_t ARGV_TEXT_MAX = 1023;
constexpr std::size_t SOCKET_NAME_TEXT_MAX = 122;  // "localabstract:%s"
constexpr const char* ADB_FAQ = "https://support.mykestrix.example/kxmirror/faq#device-unauthorized";

// The argv of one adb command: the adb path followed by the given words.
struct adb_argv {
  std::vector<std::string> words;
  std::vector<const char*> ptrs;

  adb_argv(std::initializer_list<std::string> args) : words{adb_executable} {
    words.insert(words.end(), args);
    for (const std::string& w : words) {
      ptrs.push_back(w.c_str());
    }
    ptrs.push_back(nullptr);
  }

  const char* const* get() const { return ptrs.data(); }
};

unsigned process_flags(unsigned flags) {
  unsigned pflags = 0;
  if (flags & VL_ADB_NO_STDOUT) {
    pflags |= VL_PROCESS_NO_STDOUT;
  }
  if (flags & VL_ADB_NO_STDERR) {
    pflags |= VL_PROCESS_NO_STDERR;
  }
  return pflags;
}

// Waits for an adb run registered with the interruptor and judges its exit code.
bool process_check_success_intr(vl_intr* intr, vl_pid pid, const char* name, unsigned flags) {
  if (pid == VL_PROCESS_NONE) {
    if (!(flags & VL_ADB_NO_LOGERR)) {
      LOGE("Could not execute \"%s\"", name);
    }
    return false;
  }
  if (intr && !vl_intr_set_process(intr, pid)) {
    // Already interrupted: do not wait for it, and leave nothing behind.
    vl_process_terminate(pid);
    vl_process_close(pid);
    return false;
  }
  // The child stays unreaped until unregistered, so a concurrent interruption can only kill
  // this very process.
  vl_exit_code code = vl_process_wait(pid, false);
  if (intr) {
    vl_intr_set_process(intr, VL_PROCESS_NONE);
  }
  vl_process_close(pid);
  if (code != 0) {
    if (!(flags & VL_ADB_NO_LOGERR)) {
      if (code == VL_EXIT_CODE_NONE) {
        LOGE("\"%s\" exited unexpectedly", name);
      } else {
        LOGE("\"%s\" returned with value %" PRIu32, name, code);
      }
    }
    return false;
  }
  return true;
}

bool run_simple(vl_intr* intr, const adb_argv& argv, const char* label, unsigned flags) {
  vl_pid pid = vl_adb_execute(argv.get(), flags);
  return process_check_success_intr(intr, pid, label, flags);
}

// Runs a command whose output is read (up to len bytes into buf); returns the count read, or
// none when the command failed.
std::optional<std::size_t> run_read(vl_intr* intr, const adb_argv& argv, const char* label, unsigned flags, char* buf,
                                    std::size_t len, vl_log_level start_failure_level = VL_LOG_LEVEL_ERROR) {
  vl_pipe pout = VL_PIPE_NONE;
  vl_pid pid = vl_adb_execute_p(argv.get(), flags, &pout);
  if (pid == VL_PROCESS_NONE) {
    if (!(flags & VL_ADB_NO_LOGERR)) {
      vl_log(start_failure_level, "Could not execute \"%s\"", label);
    }
    return std::nullopt;
  }
  ssize_t r = vl_pipe_read_all_intr(intr, pid, pout, buf, len);
  vl_pipe_close(pout);
  bool ok = process_check_success_intr(intr, pid, label, flags);
  if (!ok || r < 0) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(r);
}

void log_device_lines(vl_log_level level, const vl_adb_device_list& devices) {
  for (const vl_adb_device& d : devices) {
    vl_adb_device_type type = vl_adb_device_get_type(d.serial.c_str());
    const char* kind = type == VL_ADB_DEVICE_TYPE_USB ? "  (usb)" : "(tcpip)";
    vl_log(level, "    %s %s  %-20s  %16s  %s", d.selected ? "-->" : "   ", kind, d.serial.c_str(), d.state.c_str(),
           d.model ? d.model->c_str() : "");
  }
}

bool accept_device(const vl_adb_device& device, const vl_adb_device_selector& selector) {
  switch (selector.type) {
    case VL_ADB_DEVICE_SELECT_ALL:
      return true;
    case VL_ADB_DEVICE_SELECT_USB:
      return vl_adb_device_get_type(device.serial.c_str()) == VL_ADB_DEVICE_TYPE_USB;
    case VL_ADB_DEVICE_SELECT_TCPIP:
      // Emulators are reached over TCP too.
      return vl_adb_device_get_type(device.serial.c_str()) != VL_ADB_DEVICE_TYPE_USB;
    case VL_ADB_DEVICE_SELECT_SERIAL: {
      std::string_view wanted = selector.serial;
      std::string_view serial = device.serial;
      std::size_t colon = serial.find(':');
      if (colon != std::string_view::npos && wanted.find(':') == std::string_view::npos) {
        // An address alone selects its device whatever the port.
        return serial.substr(0, colon) == wanted;
      }
      return serial == wanted;
    }
  }
  return false;
}

bool socket_name_fits(const char* device_socket_name) {
  return std::strlen("localabstract:") + std::strlen(device_socket_name) <= SOCKET_NAME_TEXT_MAX;
}

}  // namespace

bool vl_adb_init() {
  if (std::optional<std::string> adb = vl_get_env("ADB")) {
    adb_executable = *adb;
    LOGD("Using adb: %s", adb_executable.c_str());
  } else {
    adb_executable = "adb";
  }
  return true;
}

void vl_adb_destroy() { adb_executable.clear(); }

const char* vl_adb_get_executable() { return adb_executable.c_str(); }

std::string vl_adb_argv_to_string(const char* const argv[]) {
  std::string out;
  for (std::size_t i = 0; argv[i]; ++i) {
    std::size_t len = std::strlen(argv[i]);
    if (out.size() + len + 8 > ARGV_TEXT_MAX) {
      out += "...";
      break;
    }
    if (i) {
      out += ", ";
    }
    out += '[';
    out += argv[i];
    out += ']';
  }
  return out;
}

vl_pid vl_adb_execute_p(const char* const argv[], unsigned flags, vl_pipe* pout) {
  vl_pid pid = VL_PROCESS_NONE;
  vl_process_result r = vl_process_execute_p(argv, &pid, process_flags(flags), nullptr, pout, nullptr);
  if (r != VL_PROCESS_SUCCESS) {
    std::string cmd = vl_adb_argv_to_string(argv);
    if (r == VL_PROCESS_ERROR_MISSING_BINARY) {
      LOGE("Command not found: %s", cmd.c_str());
      LOGE(
          "(make 'adb' accessible from your PATH or define its fullpath in the ADB "
          "environment variable)");
    } else {
      LOGE("Failed to execute: %s", cmd.c_str());
    }
    return VL_PROCESS_NONE;
  }
  return pid;
}

vl_pid vl_adb_execute(const char* const argv[], unsigned flags) { return vl_adb_execute_p(argv, flags, nullptr); }

bool vl_adb_start_server(vl_intr* intr, unsigned flags) {
  return run_simple(intr, adb_argv{"start-server"}, "adb start-server", flags);
}

bool vl_adb_kill_server(vl_intr* intr, unsigned flags) {
  return run_simple(intr, adb_argv{"kill-server"}, "adb kill-server", flags);
}

bool vl_adb_forward(vl_intr* intr, const char* serial, std::uint16_t local_port, const char* device_socket_name,
                    unsigned flags) {
  if (!socket_name_fits(device_socket_name)) {
    LOGE("Could not write socket name");
    return false;
  }
  adb_argv argv{"-s", serial, "forward", "tcp:" + std::to_string(local_port),
                std::string("localabstract:") + device_socket_name};
  return run_simple(intr, argv, "adb forward", flags);
}

bool vl_adb_forward_remove(vl_intr* intr, const char* serial, std::uint16_t local_port, unsigned flags) {
  adb_argv argv{"-s", serial, "forward", "--remove", "tcp:" + std::to_string(local_port)};
  return run_simple(intr, argv, "adb forward --remove", flags);
}

bool vl_adb_reverse(vl_intr* intr, const char* serial, const char* device_socket_name, std::uint16_t local_port,
                    unsigned flags) {
  if (!socket_name_fits(device_socket_name)) {
    LOGE("Could not write socket name");
    return false;
  }
  adb_argv argv{"-s", serial, "reverse", std::string("localabstract:") + device_socket_name,
                "tcp:" + std::to_string(local_port)};
  return run_simple(intr, argv, "adb reverse", flags);
}

bool vl_adb_reverse_remove(vl_intr* intr, const char* serial, const char* device_socket_name, unsigned flags) {
  if (!socket_name_fits(device_socket_name)) {
    LOGE("Device socket name too long");
    return false;
  }
  adb_argv argv{"-s", serial, "reverse", "--remove", std::string("localabstract:") + device_socket_name};
  return run_simple(intr, argv, "adb reverse --remove", flags);
}

bool vl_adb_push(vl_intr* intr, const char* serial, const char* local, const char* remote, unsigned flags) {
  return run_simple(intr, adb_argv{"-s", serial, "push", local, remote}, "adb push", flags);
}

bool vl_adb_install(vl_intr* intr, const char* serial, const char* local, unsigned flags) {
  return run_simple(intr, adb_argv{"-s", serial, "install", "-r", local}, "adb install", flags);
}

bool vl_adb_tcpip(vl_intr* intr, const char* serial, std::uint16_t port, unsigned flags) {
  return run_simple(intr, adb_argv{"-s", serial, "tcpip", std::to_string(port)}, "adb tcpip", flags);
}

bool vl_adb_connect(vl_intr* intr, const char* ip_port, unsigned flags) {
  char buf[128];
  std::optional<std::size_t> r =
      run_read(intr, adb_argv{"connect", ip_port}, "adb connect", flags, buf, sizeof(buf) - 1);
  if (!r) {
    return false;
  }
  std::string_view out(buf, *r);
  // adb exits with 0 even when it could not connect: its words tell.
  if (out.starts_with("connected") || out.starts_with("already connected")) {
    return true;
  }
  if (!(flags & VL_ADB_NO_STDERR)) {
    std::string_view first = out.substr(0, out.find_first_of("\r\n"));
    std::fprintf(stderr, "%.*s\n", static_cast<int>(first.size()), first.data());
  }
  return false;
}

bool vl_adb_disconnect(vl_intr* intr, const char* ip_port, unsigned flags) {
  return run_simple(intr, adb_argv{"disconnect", ip_port}, "adb disconnect", flags);
}

std::optional<std::string> vl_adb_getprop(vl_intr* intr, const char* serial, const char* prop, unsigned flags) {
  char buf[128];
  std::optional<std::size_t> r =
      run_read(intr, adb_argv{"-s", serial, "shell", "getprop", prop}, "adb getprop", flags, buf, sizeof(buf) - 1);
  if (!r) {
    return std::nullopt;
  }
  std::string_view out(buf, *r);
  return std::string(out.substr(0, out.find_first_of(" \r\n")));
}

std::optional<std::string> vl_adb_get_device_ip(vl_intr* intr, const char* serial, unsigned flags) {
  char buf[1024];
  std::optional<std::size_t> r =
      run_read(intr, adb_argv{"-s", serial, "shell", "ip", "route"}, "ip route", flags, buf, sizeof(buf) - 1,
               // the address lookup is a best effort
               VL_LOG_LEVEL_DEBUG);
  if (!r) {
    return std::nullopt;
  }
  if (*r == sizeof(buf) - 1) {
    LOGW("Result of \"ip route\" does not fit in 1Kb. Please report an issue.");
    return std::nullopt;
  }
  return vl_adb_parse_device_ip(std::string_view(buf, *r));
}

std::optional<vl_adb_device> vl_adb_select_device(vl_intr* intr, const vl_adb_device_selector& selector,
                                                  unsigned flags) {
  constexpr std::size_t BUFSIZE = 65536;
  std::vector<char> buf(BUFSIZE);
  std::optional<std::size_t> r =
      run_read(intr, adb_argv{"devices", "-l"}, "adb devices -l", flags, buf.data(), BUFSIZE - 1);
  if (!r) {
    LOGE("Could not list ADB devices");
    return std::nullopt;
  }
  if (*r == BUFSIZE - 1) {
    LOGW("Result of \"adb devices -l\" does not fit in 64Kb. Please report an issue.");
  }
  std::optional<vl_adb_device_list> parsed = vl_adb_parse_devices(std::string_view(buf.data(), *r));
  if (!parsed) {
    LOGE("Could not list ADB devices");
    return std::nullopt;
  }
  vl_adb_device_list& devices = *parsed;
  if (devices.empty()) {
    LOGE("Could not find any ADB device");
    return std::nullopt;
  }

  std::size_t count = 0;
  std::size_t chosen = 0;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    devices[i].selected = accept_device(devices[i], selector);
    if (devices[i].selected) {
      ++count;
      chosen = i;
    }
  }

  if (count == 0) {
    switch (selector.type) {
      case VL_ADB_DEVICE_SELECT_SERIAL:
        LOGE("Could not find ADB device %s:", selector.serial);
        break;
      case VL_ADB_DEVICE_SELECT_USB:
        LOGE("Could not find any ADB device over USB:");
        break;
      case VL_ADB_DEVICE_SELECT_TCPIP:
        LOGE("Could not find any ADB device over TCP/IP:");
        break;
      case VL_ADB_DEVICE_SELECT_ALL:
        // Unreachable: a non-empty list always has a device for "any".
        break;
    }
    log_device_lines(VL_LOG_LEVEL_ERROR, devices);
    return std::nullopt;
  }

  if (count > 1) {
    switch (selector.type) {
      case VL_ADB_DEVICE_SELECT_SERIAL:
        LOGE("Multiple (%zu) ADB devices with serial %s:", count, selector.serial);
        break;
      case VL_ADB_DEVICE_SELECT_USB:
        LOGE("Multiple (%zu) ADB devices over USB:", count);
        break;
      case VL_ADB_DEVICE_SELECT_TCPIP:
        LOGE("Multiple (%zu) ADB devices over TCP/IP:", count);
        break;
      case VL_ADB_DEVICE_SELECT_ALL:
        LOGE("Multiple (%zu) ADB devices:", count);
        break;
    }
    log_device_lines(VL_LOG_LEVEL_ERROR, devices);
    LOGE("Select a device via -s (--serial), -d (--select-usb) or -e (--select-tcpip)");
    return std::nullopt;
  }

  vl_adb_device& device = devices[chosen];
  if (device.state == "device") {
    LOGI("ADB device found:");
    log_device_lines(VL_LOG_LEVEL_INFO, devices);
    return std::move(device);
  }
  if (device.state == "unauthorized") {
    LOGE("Device is unauthorized:");
    log_device_lines(VL_LOG_LEVEL_ERROR, devices);
    LOGE("A popup should open on the device to request authorization.");
    LOGE("Check the FAQ: <%s>", ADB_FAQ);
  } else {
    LOGE("Device could not be connected (state=%s)", device.state.c_str());
  }
  return std::nullopt;
}

}  // namespace kxmirror
