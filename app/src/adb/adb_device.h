#pragma once
// A device as "adb devices -l" lists it, and the kind of connection its serial reveals.

#include <optional>
#include <string>
#include <vector>

namespace kxmirror {

struct vl_adb_device {
  std::string serial;
  std::string state;
  std::optional<std::string> model;
  bool selected = false;
};

using vl_adb_device_list = std::vector<vl_adb_device>;

enum vl_adb_device_type {
  VL_ADB_DEVICE_TYPE_USB,
  VL_ADB_DEVICE_TYPE_TCPIP,
  VL_ADB_DEVICE_TYPE_EMULATOR,
};

// From the serial alone: "emulator-" prefix, or ":" / "adb-tls-connect" for TCP/IP, else USB.
vl_adb_device_type vl_adb_device_get_type(const char* serial);

}  // namespace kxmirror
