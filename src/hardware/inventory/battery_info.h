#pragma once
// The battery inventory: the first usable battery of the machine, read from the battery
// class interface without the helper, in SI units (joules, watts, volts, kelvin).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "error/app_error.h"
#include "platform/battery.h"

namespace mykestrix::hardware {

enum class BatteryState { Unknown, Charging, Discharging, Empty, Full };
enum class BatteryTechnology {
  Unknown,
  LithiumIon,
  LeadAcid,
  LithiumPolymer,
  NickelMetalHydride,
  NickelCadmium,
  NickelZinc,
  LithiumIronPhosphate,
  RechargeableAlkalineManganese,
};

std::string_view battery_state_name(BatteryState state);
std::string_view battery_technology_name(BatteryTechnology technology);

struct BatteryInfo {
  std::optional<std::string> vendor, model, serial_number;
  BatteryState state = BatteryState::Unknown;
  BatteryTechnology technology = BatteryTechnology::Unknown;
  float energy_current = 0, energy_full = 0, energy_full_design = 0, energy_rate = 0, state_of_charge = 0;
  std::optional<std::uint64_t> time_to_full, time_to_empty;
  std::optional<float> temperature;
  float voltage = 0;
  std::optional<std::uint32_t> cycle_count;
  float health_percentage = 0, state_of_health = 0;
};

// The four chemistry characters, ASCII letters compared without regard to case.
BatteryTechnology technology_of(const std::array<char, 4>& chemistry);
// PowerState flags, charging first, then critical, discharging, on line.
BatteryState state_of(std::uint32_t power_state);

// Everything the battery answered, turned into the record; fails only on an unknown
// capacity or voltage (the source text of the "Failed to read battery" error).
struct BatteryReadings {
  platform::battery::BatteryInformation information;
  platform::battery::BatteryStatus status;
  std::optional<std::string> model, vendor, serial_number;
  std::optional<std::uint32_t> temperature;  // tenths of a kelvin
};
std::expected<BatteryInfo, std::string> battery_info_from(const BatteryReadings& readings);

// The blocking body: walks the battery interfaces and answers the first usable battery.
AppResult<BatteryInfo> read_battery_info();

// The answer, keys in the record's order.
nlohmann::ordered_json battery_info_json(const BatteryInfo& info);

}  // namespace mykestrix::hardware
