#include <algorithm>
#include <string>

#include "platform/hwmon/collectors.h"

namespace mykestrix::hwmon {

std::vector<Hardware> collect_network(const sysfs::SysRoot& root, CounterDeltas& counters) {
  constexpr long long kLoopback = 772;  // ARPHRD_LOOPBACK
  constexpr double kGiB = 1073741824.0;
  std::vector<Hardware> adapters;
  for (const auto& iface : root.entries("/sys/class/net")) {
    const std::string dir = "/sys/class/net/" + iface;
    if (root.number(dir + "/type").value_or(0) == kLoopback || iface == "lo") continue;
    auto rx = root.number(dir + "/statistics/rx_bytes");
    auto tx = root.number(dir + "/statistics/tx_bytes");
    if (!rx || !tx) continue;
    const std::string key = "net/" + iface + "/";
    const double down = counters.per_second(key + "rx", static_cast<double>(*rx));
    const double up = counters.per_second(key + "tx", static_cast<double>(*tx));
    // Link speed in Mbit/s; virtual adapters answer -1 or nothing.
    const double link_bits = static_cast<double>(root.number(dir + "/speed").value_or(0)) * 1e6;
    const double utilization = link_bits > 0 ? std::clamp(std::max(down, up) * 8.0 / link_bits * 100.0, 0.0, 100.0) : 0;

    Hardware node;
    node.type = hardware_type::network;
    node.name = iface;
    node.add("Data Uploaded", sensor_type::data, static_cast<double>(*tx) / kGiB);
    node.add("Data Downloaded", sensor_type::data, static_cast<double>(*rx) / kGiB);
    node.add("Upload Speed", sensor_type::throughput, up);
    node.add("Download Speed", sensor_type::throughput, down);
    node.add("Network Utilization", sensor_type::load, utilization);
    adapters.push_back(std::move(node));
  }
  return adapters;
}

}  // namespace mykestrix::hwmon
