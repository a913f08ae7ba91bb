#include "drivers/backup/driver_listing.h"

#include <array>

#include "text/unicode.h"

namespace mykestrix::drivers {

namespace wmi = platform::wmi;

namespace {

constexpr std::string_view QUERY =
    "SELECT ClassGuid, Description, DeviceClass, DeviceName, DriverDate, DriverProviderName, DriverVersion, "
    "InfName, HardwareID, DeviceID FROM Win32_PnPSignedDriver";

using Field = std::optional<std::string> SignedDriverRow::*;
constexpr std::array<std::pair<std::string_view, Field>, 10> FIELDS = {{
    {"ClassGuid", &SignedDriverRow::ClassGuid},
    {"Description", &SignedDriverRow::Description},
    {"DeviceClass", &SignedDriverRow::DeviceClass},
    {"DeviceName", &SignedDriverRow::DeviceName},
    {"DriverDate", &SignedDriverRow::DriverDate},
    {"DriverProviderName", &SignedDriverRow::DriverProviderName},
    {"DriverVersion", &SignedDriverRow::DriverVersion},
    {"InfName", &SignedDriverRow::InfName},
    {"HardwareID", &SignedDriverRow::HardwareID},
    {"DeviceID", &SignedDriverRow::DeviceID},
}};

std::expected<SignedDriverRow, wmi::WmiError> read_row(const wmi::Row& row) {
  SignedDriverRow out;
  for (const auto& [name, field] : FIELDS) {
    auto property = row.get(name);
    if (!property) return std::unexpected(property.error());
    const wmi::Variant& value = property->value;
    if (value.is_empty_or_null()) continue;
    if (value.kind != wmi::Variant::Kind::String)
      return std::unexpected(wmi::WmiError{0, "property " + std::string(name) + " is not a text"});
    out.*field = value.text;
  }
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string or_unknown(const std::optional<std::string>& value) { return value.value_or("Unknown"); }

}  // namespace

std::expected<wmi::Connection, PathCheckError> connect_wmi() {
  if (auto com = wmi::initialize_com(); !com)
    return std::unexpected(PathCheckError::other("Failed to initialize COM library: " + com.error().to_string()));
  auto connection = wmi::Connection::connect("ROOT\\CIMV2");
  if (!connection)
    return std::unexpected(PathCheckError::other("Failed to create WMI connection: " + connection.error().to_string()));
  return std::move(*connection);
}

std::expected<std::vector<SignedDriverRow>, wmi::WmiError> query_pnp_signed_drivers(const wmi::Connection& connection) {
  auto rows = connection.exec_query(QUERY);
  if (!rows) return std::unexpected(rows.error());
  std::vector<SignedDriverRow> out;
  while (true) {
    auto next = rows->next();
    if (!next) return std::unexpected(next.error());
    if (!*next) break;
    auto row = read_row(**next);
    if (!row) return std::unexpected(row.error());
    out.push_back(std::move(*row));
  }
  return out;
}

bool is_microsoft_driver(const SignedDriverRow& row) {
  return row.DriverProviderName && text::to_lower(*row.DriverProviderName).find("microsoft") != std::string::npos;
}

std::optional<std::string> oem_inf_key(std::string_view inf_name) {
  std::string lower = text::to_lower(inf_name);
  if (!lower.starts_with("oem") || !lower.ends_with(".inf")) return std::nullopt;
  for (char c : lower) {
    const bool allowed = (c >= 'a' && c <= 'z') || is_digit(c) || c == '.' || c == '_';
    if (!allowed) return std::nullopt;
  }
  return lower;
}

std::string format_driver_date(const std::string& date) {
  if (date.size() < 8) return date;
  for (std::size_t i = 0; i < 8; ++i) {
    if (!is_digit(date[i])) return date;
  }
  const int month = (date[4] - '0') * 10 + (date[5] - '0');
  const int day = (date[6] - '0') * 10 + (date[7] - '0');
  if (month < 1 || month > 12 || day < 1 || day > 31) return date;
  return date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2);
}

DriverInfo to_driver_info(const SignedDriverRow& row) {
  return DriverInfo{
      .device_name = or_unknown(row.DeviceName),
      .device_class = or_unknown(row.DeviceClass),
      .driver_version = or_unknown(row.DriverVersion),
      .driver_date = row.DriverDate ? format_driver_date(*row.DriverDate) : "Unknown",
      .driver_provider = or_unknown(row.DriverProviderName),
      .inf_name = or_unknown(row.InfName),
      .hardware_id = or_unknown(row.HardwareID),
      .description = or_unknown(row.Description),
  };
}

DriverListing list_rows(const std::vector<SignedDriverRow>& rows) {
  DriverListing listing;
  listing.total_count = rows.size();
  for (const SignedDriverRow& row : rows) {
    if (is_microsoft_driver(row)) {
      ++listing.microsoft_count;
      continue;
    }
    if (row.InfName && oem_inf_key(*row.InfName)) listing.drivers.push_back(to_driver_info(row));
  }
  return listing;
}

std::expected<DriverListing, PathCheckError> list_drivers() {
  auto connection = connect_wmi();
  if (!connection) return std::unexpected(connection.error());
  auto rows = query_pnp_signed_drivers(*connection);
  if (!rows) return std::unexpected(PathCheckError::other("Failed to query drivers: " + rows.error().to_string()));
  return list_rows(*rows);
}

nlohmann::ordered_json driver_info_json(const DriverInfo& info) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["device_name"] = info.device_name;
  out["device_class"] = info.device_class;
  out["driver_version"] = info.driver_version;
  out["driver_date"] = info.driver_date;
  out["driver_provider"] = info.driver_provider;
  out["inf_name"] = info.inf_name;
  out["hardware_id"] = info.hardware_id;
  out["description"] = info.description;
  return out;
}

nlohmann::ordered_json driver_listing_json(const DriverListing& listing) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["success"] = true;
  out["drivers"] = nlohmann::ordered_json::array();
  for (const DriverInfo& info : listing.drivers) out["drivers"].push_back(driver_info_json(info));
  out["total_count"] = listing.total_count;
  out["microsoft_count"] = listing.microsoft_count;
  out["third_party_count"] = listing.total_count - listing.microsoft_count;
  return out;
}

}  // namespace mykestrix::drivers
