#pragma once
// The installed non-Microsoft driver packages the machine's devices use, read from
// Win32_PnPSignedDriver with the user's rights, and the pieces the driver backup shares.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/path_check_error.h"
#include "platform/wmi.h"

namespace mykestrix::drivers {

// One row of Win32_PnPSignedDriver; a field is absent when WMI gives no value or null.
struct SignedDriverRow {
  std::optional<std::string> ClassGuid;
  std::optional<std::string> Description;
  std::optional<std::string> DeviceClass;
  std::optional<std::string> DeviceName;
  std::optional<std::string> DriverDate;
  std::optional<std::string> DriverProviderName;
  std::optional<std::string> DriverVersion;
  std::optional<std::string> InfName;
  std::optional<std::string> HardwareID;
  std::optional<std::string> DeviceID;
};

// The answer record of one listed device, every absent source as "Unknown".
struct DriverInfo {
  std::string device_name;
  std::string device_class;
  std::string driver_version;
  std::string driver_date;
  std::string driver_provider;
  std::string inf_name;
  std::string hardware_id;
  std::string description;
};

struct DriverListing {
  std::vector<DriverInfo> drivers;
  std::size_t total_count = 0;
  std::size_t microsoft_count = 0;
};

// COM and a connection to ROOT\CIMV2; "Failed to initialize COM library: {}" or "Failed to
// create WMI connection: {}".
std::expected<platform::wmi::Connection, PathCheckError> connect_wmi();
// Every row, in WMI's order; one failed row fails the whole query.
std::expected<std::vector<SignedDriverRow>, platform::wmi::WmiError> query_pnp_signed_drivers(
    const platform::wmi::Connection& connection);
// The provider's lower-case form contains "microsoft"; a row without a provider is not.
bool is_microsoft_driver(const SignedDriverRow& row);
// The lower-cased name when it is an OEM INF name ("oem", letters, digits, '.', '_', ".inf").
std::optional<std::string> oem_inf_key(std::string_view inf_name);
// "YYYYMMDD…" with a plausible month and day becomes "YYYY-MM-DD"; anything else stays.
std::string format_driver_date(const std::string& date);
DriverInfo to_driver_info(const SignedDriverRow& row);

DriverListing list_rows(const std::vector<SignedDriverRow>& rows);
// The whole listing; "Failed to query drivers: {}" when the query fails.
std::expected<DriverListing, PathCheckError> list_drivers();

nlohmann::ordered_json driver_info_json(const DriverInfo& info);
// {"success": true, "drivers", "total_count", "microsoft_count", "third_party_count"}.
nlohmann::ordered_json driver_listing_json(const DriverListing& listing);

}  // namespace mykestrix::drivers
