#include <algorithm>
#include <optional>
#include <string>

#include "platform/hwmon/collectors.h"

namespace mykestrix::hwmon {

std::vector<Hardware> collect_batteries(const sysfs::SysRoot& root) {
  std::vector<Hardware> batteries;
  for (const auto& supply : root.entries("/sys/class/power_supply")) {
    const std::string dir = "/sys/class/power_supply/" + supply;
    if (root.text(dir + "/type").value_or("") != "Battery") continue;
    // Batteries of mice and keyboards are not the machine's.
    if (root.text(dir + "/scope").value_or("") == "Device") continue;
    auto micro = [&](const char* file) -> std::optional<double> {
      auto v = root.number(dir + "/" + file);
      if (!v) return std::nullopt;
      return static_cast<double>(*v) * 1e-6;
    };
    const double volts = micro("voltage_now").value_or(0);
    const double design_volts = micro("voltage_min_design").value_or(volts);
    const double amps = std::abs(micro("current_now").value_or(0));
    // Capacities in mWh: energy_* is in µWh, charge_* in µAh and needs the design voltage.
    auto capacity = [&](const char* energy, const char* charge) -> double {
      if (auto e = micro(energy)) return *e * 1000.0;
      if (auto c = micro(charge)) return *c * design_volts * 1000.0;
      return 0;
    };
    const double design = capacity("energy_full_design", "charge_full_design");
    const double full = capacity("energy_full", "charge_full");
    const double remaining = capacity("energy_now", "charge_now");
    const double watts = micro("power_now") ? std::abs(*micro("power_now")) : volts * amps;
    const std::string status = root.text(dir + "/status").value_or("Unknown");
    const bool charging = status == "Charging";
    const bool discharging = status == "Discharging";

    Hardware node;
    node.type = hardware_type::battery;
    node.name = root.text(dir + "/model_name").value_or(supply);
    node.add("Voltage", sensor_type::voltage, volts);
    node.add("Current", sensor_type::current, amps);
    node.add("Charge Rate", sensor_type::power, charging ? watts : 0);
    node.add("Discharge Rate", sensor_type::power, discharging ? watts : 0);
    const double level = root.number(dir + "/capacity") ? static_cast<double>(*root.number(dir + "/capacity"))
                                                        : (full > 0 ? remaining / full * 100.0 : 0);
    node.add("Charge Level", sensor_type::level, std::clamp(level, 0.0, 100.0));
    node.add("Degradation Level", sensor_type::level, design > 0 ? std::max(0.0, 100.0 - full / design * 100.0) : 0);
    node.add("Designed Capacity", sensor_type::energy, design);
    node.add("Full Charged Capacity", sensor_type::energy, full);
    node.add("Remaining Capacity", sensor_type::energy, remaining);
    if (discharging && watts > 0) {
      node.add("Remaining Time (Estimated)", sensor_type::time_span, remaining / (watts * 1000.0) * 3600.0);
    }
    batteries.push_back(std::move(node));
  }
  return batteries;
}

}  // namespace mykestrix::hwmon
