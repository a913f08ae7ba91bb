#pragma once
// The report of this machine's real sensors, read below a root folder ("/" on a live
// machine, a recorded tree in tests). It keeps the counters of the previous update, so
// loads and rates cover the time between two updates; the first update reports them as 0.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/hwmon/counters.h"
#include "platform/hwmon/report_tree.h"
#include "platform/linux/sysfs/sysfs.h"

namespace mykestrix::hwmon {

class RealReport {
 public:
  // Reads the machine and answers the new report text.
  std::string update(const std::filesystem::path& root);

 private:
  CounterDeltas counters_;
  SensorExtremes extremes_;
  // Kept between updates, so that what does not change (names, topology) is read once; a
  // new root folder starts afresh.
  std::optional<sysfs::SysRoot> root_;
  std::optional<std::chrono::steady_clock::time_point> last_update_;
};

}  // namespace mykestrix::hwmon
