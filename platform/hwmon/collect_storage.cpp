#include <algorithm>
#include <string>

#include "platform/hwmon/collectors.h"
#include "platform/linux/sysfs/disks.h"

namespace mykestrix::hwmon {

std::vector<Hardware> collect_disks(const sysfs::SysRoot& root, CounterDeltas& counters, std::vector<Chip>& chips) {
  std::vector<Hardware> disks;
  for (const sysfs::Disk& disk : sysfs::real_disks(root)) {
    const std::string& dev = disk.device;
    const std::string dir = "/sys/block/" + dev;
    Hardware node;
    node.type = hardware_type::storage;
    node.name = disk.model;

    // Temperatures of the sensor chip that belongs to this disk's device (nvme, drivetemp).
    const auto& device = disk.device_path;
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
    const auto words = sysfs::split_words(stat);
    auto field = [&](std::size_t i) {
      return i < words.size() ? static_cast<double>(sysfs::to_integer(words[i]).value_or(0)) : 0.0;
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
    // Only a disk with a mounted file system has a used share to report.
    if (auto used = sysfs::used_space_percent(root, disk)) node.add("Used Space", sensor_type::load, *used);
    disks.push_back(std::move(node));
  }
  return disks;
}

}  // namespace mykestrix::hwmon
