#include "platform/hwmon/report_tree.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

namespace mykestrix::hwmon {
namespace {

using nlohmann::ordered_json;

ordered_json reading(double v) {
  if (!std::isfinite(v)) return "NaN";
  // Three decimals are more than any sensor resolves and keep the text short.
  const double rounded = std::round(v * 1000.0) / 1000.0;
  if (rounded == std::floor(rounded) && std::fabs(rounded) < 9.0e15) return static_cast<long long>(rounded);
  return rounded;
}

ordered_json write_node(const Hardware& node) {
  ordered_json j;
  j["Name"] = node.name;
  j["HardwareType"] = node.type;
  ordered_json sub = ordered_json::array();
  for (const auto& child : node.sub_hardware) sub.push_back(write_node(child));
  j["SubHardware"] = std::move(sub);
  ordered_json sensors = ordered_json::array();
  for (const auto& s : node.sensors) {
    ordered_json js;
    js["Name"] = s.name;
    js["SensorType"] = s.type;
    js["Index"] = s.index;
    js["Value"] = reading(s.value);
    js["Max"] = reading(s.max);
    js["Min"] = reading(s.min);
    sensors.push_back(std::move(js));
  }
  j["Sensors"] = std::move(sensors);
  return j;
}

}  // namespace

void Hardware::add(std::string sensor_name, int kind, double value) {
  const auto same_kind =
      std::count_if(sensors.begin(), sensors.end(), [kind](const Sensor& s) { return s.type == kind; });
  sensors.push_back({std::move(sensor_name), kind, static_cast<std::uint64_t>(same_kind), value, value, value});
}

void SensorExtremes::apply(std::vector<Hardware>& report) {
  for (std::size_t i = 0; i < report.size(); ++i) apply_node(std::to_string(i), report[i]);
}

void SensorExtremes::apply_node(const std::string& parent, Hardware& node) {
  const std::string path = parent + "/" + std::to_string(node.type) + ":" + node.name;
  for (auto& s : node.sensors) {
    if (!std::isfinite(s.value)) continue;
    const std::string key = path + "/" + std::to_string(s.type) + ":" + s.name;
    auto [it, inserted] = seen_.try_emplace(key, s.value, s.value);
    if (!inserted) {
      it->second.first = std::min(it->second.first, s.value);
      it->second.second = std::max(it->second.second, s.value);
    }
    s.min = it->second.first;
    s.max = it->second.second;
  }
  for (std::size_t i = 0; i < node.sub_hardware.size(); ++i)
    apply_node(path + "#" + std::to_string(i), node.sub_hardware[i]);
}

std::string write_report(const std::vector<Hardware>& report) {
  ordered_json root = ordered_json::array();
  for (const auto& node : report) root.push_back(write_node(node));
  return root.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace mykestrix::hwmon
