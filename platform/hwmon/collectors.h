#pragma once
// One collector per section of the report. Each reads the machine below the root and answers
// its hardware nodes with sensor names and kinds as the monitoring library writes them.
#include <vector>

#include "platform/hwmon/counters.h"
#include "platform/hwmon/hwmon_chips.h"
#include "platform/hwmon/report_tree.h"
#include "platform/linux/sysfs/sysfs.h"

namespace mykestrix::hwmon {

// One node per processor package: thread loads, core clocks and temperatures, package
// temperature and power.
std::vector<Hardware> collect_cpus(const sysfs::SysRoot& root, CounterDeltas& counters, std::vector<Chip>& chips);

// The memory node, with one sub-node per memory module the kernel describes.
std::vector<Hardware> collect_memory(const sysfs::SysRoot& root);

// One node per display adapter of a known vendor.
std::vector<Hardware> collect_gpus(const sysfs::SysRoot& root, std::vector<Chip>& chips);

// One node per disk.
std::vector<Hardware> collect_disks(const sysfs::SysRoot& root, CounterDeltas& counters, std::vector<Chip>& chips);

// One node per network adapter (loopback left out).
std::vector<Hardware> collect_network(const sysfs::SysRoot& root, CounterDeltas& counters);

// One node per battery.
std::vector<Hardware> collect_batteries(const sysfs::SysRoot& root);

// The motherboard with the sensor chips no other section claimed as its sub-nodes.
std::vector<Hardware> collect_board(const sysfs::SysRoot& root, std::vector<Chip>& chips);

}  // namespace mykestrix::hwmon
