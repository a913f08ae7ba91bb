#include "adb/adb_device.h"

#include <cstring>

namespace kxmirror {

vl_adb_device_type vl_adb_device_get_type(const char* serial) {
  if (!std::strncmp(serial, "emulator-", sizeof("emulator-") - 1)) {
    return VL_ADB_DEVICE_TYPE_EMULATOR;
  }
  if (std::strchr(serial, ':') || std::strstr(serial, "adb-tls-connect")) {
    return VL_ADB_DEVICE_TYPE_TCPIP;
  }
  return VL_ADB_DEVICE_TYPE_USB;
}

}  // namespace kxmirror
