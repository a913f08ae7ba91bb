#include "hardware/inventory/battery_info.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "hardware/inventory/json_numbers.h"

namespace mykestrix::hardware {
namespace {

namespace pb = platform::battery;

constexpr float kMilliwattHourToJoule = 3.6F;
constexpr float kSecondsPerHour = 3600.0F;
constexpr float kSecondsPerDay = 86400.0F;
constexpr float kMaxHoursToFull = 10.0F;
constexpr float kMaxDaysToEmpty = 10.0F;

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

AppError read_failed(std::string source) {
  return AppError::battery("Failed to read battery", ErrorSource::text(std::move(source)));
}

AppError read_failed(const platform::SysError& error) {
  return AppError::battery("Failed to read battery", ErrorSource::os(error));
}

std::optional<std::string> text_or_null(const pb::BatteryDevice& device, std::uint32_t tag, pb::BatteryText level) {
  auto text = device.query_text(tag, level);
  if (!text) return std::nullopt;
  return std::move(*text);
}

}  // namespace

std::string_view battery_state_name(BatteryState state) {
  switch (state) {
    case BatteryState::Charging:
      return "Charging";
    case BatteryState::Discharging:
      return "Discharging";
    case BatteryState::Empty:
      return "Empty";
    case BatteryState::Full:
      return "Full";
    case BatteryState::Unknown:
      break;
  }
  return "Unknown";
}

std::string_view battery_technology_name(BatteryTechnology technology) {
  switch (technology) {
    case BatteryTechnology::LithiumIon:
      return "LithiumIon";
    case BatteryTechnology::LeadAcid:
      return "LeadAcid";
    case BatteryTechnology::LithiumPolymer:
      return "LithiumPolymer";
    case BatteryTechnology::NickelMetalHydride:
      return "NickelMetalHydride";
    case BatteryTechnology::NickelCadmium:
      return "NickelCadmium";
    case BatteryTechnology::NickelZinc:
      return "NickelZinc";
    case BatteryTechnology::LithiumIronPhosphate:
      return "LithiumIronPhosphate";
    case BatteryTechnology::RechargeableAlkalineManganese:
      return "RechargeableAlkalineManganese";
    case BatteryTechnology::Unknown:
      break;
  }
  return "Unknown";
}

BatteryTechnology technology_of(const std::array<char, 4>& chemistry) {
  std::string code(4, '\0');
  std::transform(chemistry.begin(), chemistry.end(), code.begin(), ascii_lower);
  if (code == "pbac") return BatteryTechnology::LeadAcid;
  if (code == "lion" || code == "li-i") return BatteryTechnology::LithiumIon;
  if (code == "lipo") return BatteryTechnology::LithiumPolymer;
  if (code == "nimh") return BatteryTechnology::NickelMetalHydride;
  if (code == "nicd") return BatteryTechnology::NickelCadmium;
  if (code == "nizn") return BatteryTechnology::NickelZinc;
  if (code == "life") return BatteryTechnology::LithiumIronPhosphate;
  return BatteryTechnology::Unknown;
}

BatteryState state_of(std::uint32_t power_state) {
  if (power_state & pb::BATTERY_CHARGING) return BatteryState::Charging;
  if (power_state & pb::BATTERY_CRITICAL) return BatteryState::Empty;
  if (power_state & pb::BATTERY_DISCHARGING) return BatteryState::Discharging;
  if (power_state & pb::BATTERY_POWER_ON_LINE) return BatteryState::Full;
  return BatteryState::Unknown;
}

std::expected<BatteryInfo, std::string> battery_info_from(const BatteryReadings& r) {
  if (r.status.capacity == pb::BATTERY_UNKNOWN_CAPACITY)
    return std::unexpected(std::string("Device capacity value is unknown"));
  if (r.status.voltage == pb::BATTERY_UNKNOWN_VOLTAGE)
    return std::unexpected(std::string("Device voltage value is unknown"));
  BatteryInfo info;
  info.model = r.model;
  info.vendor = r.vendor;
  info.serial_number = r.serial_number;
  info.technology = technology_of(r.information.chemistry);
  info.energy_full = static_cast<float>(r.information.full_charged_capacity) * kMilliwattHourToJoule;
  info.energy_full_design = static_cast<float>(r.information.designed_capacity) * kMilliwattHourToJoule;
  if (r.information.cycle_count != 0) info.cycle_count = r.information.cycle_count;
  if (r.temperature) info.temperature = static_cast<float>(*r.temperature) * 0.1F;
  info.energy_current = static_cast<float>(r.status.capacity) * kMilliwattHourToJoule;
  info.voltage = static_cast<float>(r.status.voltage) * 0.001F;
  info.energy_rate =
      r.status.rate == pb::BATTERY_UNKNOWN_RATE ? 0.0F : std::abs(static_cast<float>(r.status.rate) * 0.001F);
  info.state = state_of(r.status.power_state);

  info.state_of_charge = 100.0F * std::clamp(info.energy_current / info.energy_full, 0.0F, 1.0F);
  info.state_of_health = std::clamp(info.energy_full / info.energy_full_design, 0.0F, 1.0F);
  info.health_percentage = info.energy_full_design > 0.0F ? 100.0F * info.energy_full / info.energy_full_design : 0.0F;
  if (info.state == BatteryState::Charging && info.energy_rate != 0.0F) {
    const float missing = info.energy_full - info.energy_current;
    const float seconds = missing / info.energy_rate;
    if (missing >= 0.0F && seconds / kSecondsPerHour <= kMaxHoursToFull)
      info.time_to_full = static_cast<std::uint64_t>(seconds);
  } else if (info.state == BatteryState::Discharging && info.energy_rate != 0.0F) {
    const float seconds = info.energy_current / info.energy_rate;
    if (seconds / kSecondsPerDay <= kMaxDaysToEmpty) info.time_to_empty = static_cast<std::uint64_t>(seconds);
  }
  return info;
}

AppResult<BatteryInfo> read_battery_info() {
  auto set = pb::BatterySet::open();
  if (!set) return std::unexpected(AppError::battery("Failed to enumerate batteries", ErrorSource::os(set.error())));
  for (std::uint32_t index = 0;; ++index) {
    auto device = set->open_device(index);
    if (!device || !*device) break;
    auto tag = (*device)->query_tag();
    if (!tag || *tag == 0) break;
    auto information = (*device)->query_information(*tag);
    if (!information) return std::unexpected(read_failed(information.error()));
    // Capacities in relative units cannot be turned into energy: look further.
    if (information->capabilities & pb::BATTERY_CAPACITY_RELATIVE) continue;

    BatteryReadings readings;
    readings.information = *information;
    readings.model = text_or_null(**device, *tag, pb::BatteryText::DeviceName);
    readings.vendor = text_or_null(**device, *tag, pb::BatteryText::ManufactureName);
    readings.serial_number = text_or_null(**device, *tag, pb::BatteryText::SerialNumber);
    if (auto t = (*device)->query_temperature(*tag)) readings.temperature = *t;
    auto status = (*device)->query_status(*tag);
    if (!status) return std::unexpected(read_failed(status.error()));
    readings.status = *status;
    auto info = battery_info_from(readings);
    if (!info) return std::unexpected(read_failed(std::move(info.error())));
    return std::move(*info);
  }
  return std::unexpected(AppError::resource_not_found("No battery found"));
}

nlohmann::ordered_json battery_info_json(const BatteryInfo& info) {
  auto text = [](const std::optional<std::string>& v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
  };
  auto seconds = [](const std::optional<std::uint64_t>& v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
  };
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["vendor"] = text(info.vendor);
  out["model"] = text(info.model);
  out["serial_number"] = text(info.serial_number);
  out["state"] = std::string(battery_state_name(info.state));
  out["technology"] = std::string(battery_technology_name(info.technology));
  out["energy_current"] = f32_json(info.energy_current);
  out["energy_full"] = f32_json(info.energy_full);
  out["energy_full_design"] = f32_json(info.energy_full_design);
  out["energy_rate"] = f32_json(info.energy_rate);
  out["state_of_charge"] = f32_json(info.state_of_charge);
  out["time_to_full"] = seconds(info.time_to_full);
  out["time_to_empty"] = seconds(info.time_to_empty);
  out["temperature"] = info.temperature ? f32_json(*info.temperature) : nlohmann::ordered_json(nullptr);
  out["voltage"] = f32_json(info.voltage);
  out["cycle_count"] = info.cycle_count ? nlohmann::ordered_json(*info.cycle_count) : nlohmann::ordered_json(nullptr);
  out["health_percentage"] = f32_json(info.health_percentage);
  out["state_of_health"] = f32_json(info.state_of_health);
  return out;
}

}  // namespace mykestrix::hardware
