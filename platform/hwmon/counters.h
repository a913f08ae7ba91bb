#pragma once
// Rates and loads need two readings of the kernel's cumulative counters. The library keeps
// the previous update's counters; the first update has nothing to compare with and reports
// zero rates.
#include <map>
#include <string>

namespace mykestrix::hwmon {

class CounterDeltas {
 public:
  // Starts an update taken `seconds` after the previous one (0 for the first).
  void begin(double seconds);
  double seconds() const { return seconds_; }
  // Growth of a cumulative counter since the previous update: 0 the first time, and 0 when
  // the counter went back (a reset), unless it wraps at `wrap`, which is then added.
  double delta(const std::string& key, double value, double wrap = 0);
  // The same per second of the interval; 0 without an interval.
  double per_second(const std::string& key, double value, double wrap = 0);

 private:
  double seconds_ = 0;
  std::map<std::string, double> previous_;
  std::map<std::string, double> current_;
};

}  // namespace mykestrix::hwmon
