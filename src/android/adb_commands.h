#pragma once
// The adb device commands: each prepares the runtime adb, runs it and reads its output.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "android/tool_files.h"
#include "android/tool_run.h"
#include "error/app_error.h"

namespace mykestrix::android {

struct AdbDevice {
  std::string serial;
  std::string state;
  std::optional<std::string> model;
  bool operator==(const AdbDevice&) const = default;
};
nlohmann::ordered_json adb_devices_json(const std::vector<AdbDevice>& devices);

struct AndroidDeviceInfo {
  std::string android_version;
  std::uint32_t battery_level = 0;
  std::string model;
  std::string serial;
};
// Keys in byte order: android_version, battery_level, model, serial.
nlohmann::ordered_json device_info_json(const AndroidDeviceInfo& info);

// Readers of adb's output.
std::vector<AdbDevice> parse_adb_devices(std::string_view out);
std::optional<std::string> parse_device_ip(std::string_view out);
std::uint32_t parse_battery_level(std::string_view out);

// Where adb comes from and how long one run may take.
struct Adb {
  ResourceDir resource_dir;
  std::filesystem::path runtime_dir = adb_runtime_dir();
  std::chrono::milliseconds time_limit = ADB_RUN_LIMIT;

  AppResult<ToolOutput> run(std::vector<std::string> args, std::string_view context,
                            std::optional<std::string> input = std::nullopt) const;
};

AppResult<std::vector<AdbDevice>> get_adb_devices(const Adb& adb);
AppResult<std::string> connect_wireless_adb(const Adb& adb, std::string_view ip_address, std::uint32_t port);
AppResult<std::string> disconnect_adb(const Adb& adb, const std::optional<std::string>& serial);
AppResult<std::string> start_adb_server(const Adb& adb);
AppResult<std::string> kill_adb_server(const Adb& adb);
AppResult<std::string> enable_tcpip_mode(const Adb& adb, const std::string& serial, std::uint32_t port);
AppResult<std::string> get_device_ip(const Adb& adb, const std::string& serial);
AppResult<AndroidDeviceInfo> get_device_info(const Adb& adb, const std::string& serial);
// The code goes to adb's standard input, followed by a line feed; it is never logged.
AppResult<std::string> pair_wireless_device(const Adb& adb, std::string_view ip_address, std::uint32_t port,
                                            const std::string& pairing_code);

}  // namespace mykestrix::android
