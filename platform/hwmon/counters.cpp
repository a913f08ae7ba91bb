#include "platform/hwmon/counters.h"

namespace mykestrix::hwmon {

void CounterDeltas::begin(double seconds) {
  seconds_ = seconds;
  if (!current_.empty()) previous_ = std::move(current_);
  current_.clear();
}

double CounterDeltas::delta(const std::string& key, double value, double wrap) {
  current_[key] = value;
  auto found = previous_.find(key);
  if (found == previous_.end()) return 0;
  double grown = value - found->second;
  if (grown < 0) grown = wrap > 0 ? grown + wrap : 0;
  return grown < 0 ? 0 : grown;
}

double CounterDeltas::per_second(const std::string& key, double value, double wrap) {
  const double grown = delta(key, value, wrap);
  return seconds_ > 0 ? grown / seconds_ : 0;
}

}  // namespace mykestrix::hwmon
