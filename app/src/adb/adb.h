#pragma once
// The adb command-line tool, run as one child process per operation. Every operation takes the
// interruptor of the calling thread (or none): an interrupted operation has its adb process
// killed and fails.

#include <optional>
#include <string>

#include "adb/adb_device.h"
#include "util/intr.h"
#include "util/process.h"

namespace kxmirror {

// Execution flags, combinable.
inline constexpr unsigned VL_ADB_NO_STDOUT = 1;
inline constexpr unsigned VL_ADB_NO_STDERR = 2;
inline constexpr unsigned VL_ADB_NO_LOGERR = 4;
inline constexpr unsigned VL_ADB_SILENT = VL_ADB_NO_STDOUT | VL_ADB_NO_STDERR | VL_ADB_NO_LOGERR;

enum vl_adb_device_selector_type {
  VL_ADB_DEVICE_SELECT_ALL,
  VL_ADB_DEVICE_SELECT_SERIAL,
  VL_ADB_DEVICE_SELECT_USB,
  VL_ADB_DEVICE_SELECT_TCPIP,
};

struct vl_adb_device_selector {
  vl_adb_device_selector_type type = VL_ADB_DEVICE_SELECT_ALL;
  const char* serial = nullptr;  // for VL_ADB_DEVICE_SELECT_SERIAL
};

// The adb program: $ADB when set, else "adb" searched on the path. Set once before any thread
// runs adb.
bool vl_adb_init();
void vl_adb_destroy();
const char* vl_adb_get_executable();

// Starts a command line whose argv (ending with nullptr) begins with the adb path; the process,
// or VL_PROCESS_NONE. Start failures are logged.
vl_pid vl_adb_execute(const char* const argv[], unsigned flags);
// The same with a pipe for the child's standard output, whose read end goes to pout.
vl_pid vl_adb_execute_p(const char* const argv[], unsigned flags, vl_pipe* pout);

bool vl_adb_start_server(vl_intr* intr, unsigned flags);
bool vl_adb_kill_server(vl_intr* intr, unsigned flags);
bool vl_adb_forward(vl_intr* intr, const char* serial, std::uint16_t local_port, const char* device_socket_name,
                    unsigned flags);
bool vl_adb_forward_remove(vl_intr* intr, const char* serial, std::uint16_t local_port, unsigned flags);
bool vl_adb_reverse(vl_intr* intr, const char* serial, const char* device_socket_name, std::uint16_t local_port,
                    unsigned flags);
bool vl_adb_reverse_remove(vl_intr* intr, const char* serial, const char* device_socket_name, unsigned flags);
bool vl_adb_push(vl_intr* intr, const char* serial, const char* local, const char* remote, unsigned flags);
bool vl_adb_install(vl_intr* intr, const char* serial, const char* local, unsigned flags);
bool vl_adb_tcpip(vl_intr* intr, const char* serial, std::uint16_t port, unsigned flags);
// Succeeds only when adb says "connected" or "already connected" (it exits with 0 either way).
bool vl_adb_connect(vl_intr* intr, const char* ip_port, unsigned flags);
bool vl_adb_disconnect(vl_intr* intr, const char* ip_port, unsigned flags);

// Lists the devices and chooses exactly one with the selector; logs why it could not.
std::optional<vl_adb_device> vl_adb_select_device(vl_intr* intr, const vl_adb_device_selector& selector,
                                                  unsigned flags);

std::optional<std::string> vl_adb_getprop(vl_intr* intr, const char* serial, const char* prop, unsigned flags);
// The device's Wi-Fi address from "ip route", or none.
std::optional<std::string> vl_adb_get_device_ip(vl_intr* intr, const char* serial, unsigned flags);

// "[arg0], [arg1], ..." at most 1023 characters, "..." when the rest does not fit.
std::string vl_adb_argv_to_string(const char* const argv[]);

}  // namespace kxmirror
