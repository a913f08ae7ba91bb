#include <algorithm>
#include <array>
#include <string>

#include "platform/hwmon/collectors.h"

namespace mykestrix::hwmon {
namespace {

bool is_disk(const std::string& name) {
  constexpr std::array kSkipped = {"loop", "ram", "zram", "dm-", "md", "sr", "fd", "nbd"};
  return std::none_of(kSkipped.begin(), kSkipped.end(), [&](const char* p) { return name.rfind(p, 0) == 0; });
}

}  // namespace

std::vector<Hardware> collect_disks(const SysRoot& root, CounterDeltas& counters, std::vector<Chip>& chips) {
  std::vector<Hardware> disks;
  for (const auto& dev : root.entries("/sys/block")) {
    if (!is_disk(dev)) continue;
    const std::string dir = "/sys/block/" + dev;
    if (root.number(dir + "/size").value_or(0) <= 0) continue;
    Hardware node;
    node.type = hardware_type::storage;
    node.name = root.text(dir + "/device/model").value_or("Generic Disk " + dev);

    // Temperatures of the sensor chip that belongs to this disk's device (nvme, drivetemp).
    const auto device = root.resolved(dir + "/device");
    int temps = 0;
    for (auto& chip : chips) {
      if (chip.used || device.empty() || chip.device != device) continue;
      chip.used = true;
      for (const auto* r : readings_of(chip, "temp")) {
        node.add(temps == 0 ? "Temperature" : "Temperature " + std::to_string(temps + 1), sensor_type::temperature,
                 r->value);
        ++temps;
      }
    }

    // /sys/block/X/stat: reads, merges, sectors, ms; writes, merges, sectors, ms; in flight,
    // busy ms, ... Sectors are 512 bytes whatever the device's own block size.
    const std::string stat = root.text(dir + "/stat").value_or("");
    const auto words = split_words(stat);
    auto field = [&](std::size_t i) {
      return i < words.size() ? static_cast<double>(to_integer(words[i]).value_or(0)) : 0.0;
    };
    const double read_bytes = field(2) * 512.0;
    const double written_bytes = field(6) * 512.0;
    const std::string key = "disk/" + dev + "/";
    const double ms = counters.seconds() * 1000.0;
    auto activity = [&](const std::string& what, double busy_ms) {
      const double grown = counters.delta(key + what, busy_ms);
      return ms > 0 ? std::clamp(grown / ms * 100.0, 0.0, 100.0) : 0.0;
    };
    node.add("Read Activity", sensor_type::load, activity("read_ms", field(3)));
    node.add("Write Activity", sensor_type::load, activity("write_ms", field(7)));
    node.add("Total Activity", sensor_type::load, activity("busy_ms", field(9)));
    node.add("Read Rate", sensor_type::throughput, counters.per_second(key + "read", read_bytes));
    node.add("Write Rate", sensor_type::throughput, counters.per_second(key + "written", written_bytes));
    node.add("Data Read", sensor_type::data, read_bytes);
    node.add("Data Written", sensor_type::data, written_bytes);
    disks.push_back(std::move(node));
  }
  return disks;
}

}  // namespace mykestrix::hwmon
