#include "platform/hwmon/hwmon_chips.h"

#include <algorithm>
#include <array>

namespace mykestrix::hwmon {
namespace {

struct KindScale {
  const char* kind;
  const char* suffix;
  double scale;
};

// Kernel units: millidegrees, rpm, millivolts, milliamperes, microwatts, hertz, 0..255.
constexpr std::array kKinds = {
    KindScale{"temp", "_input", 1e-3}, KindScale{"fan", "_input", 1.0},      KindScale{"in", "_input", 1e-3},
    KindScale{"curr", "_input", 1e-3}, KindScale{"power", "_average", 1e-6}, KindScale{"power", "_input", 1e-6},
    KindScale{"freq", "_input", 1e-6}, KindScale{"pwm", "", 100.0 / 255.0},
};

bool read_entry(const sysfs::SysRoot& root, const std::string& dir, const std::string& entry, Chip& chip) {
  for (const auto& k : kKinds) {
    const std::string kind = k.kind;
    const std::string suffix = k.suffix;
    if (entry.size() <= kind.size() + suffix.size() || entry.compare(0, kind.size(), kind) != 0) continue;
    if (entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    auto digits = std::string_view(entry).substr(kind.size(), entry.size() - kind.size() - suffix.size());
    auto number = sysfs::to_integer(digits);
    if (!number || *number < 0) continue;
    const int n = static_cast<int>(*number);
    // power_average and power_input describe the same reading; keep the first found.
    const bool seen = std::any_of(chip.readings.begin(), chip.readings.end(),
                                  [&](const ChipReading& r) { return r.kind == kind && r.number == n; });
    if (seen) return true;
    auto raw = root.number(dir + "/" + entry);
    if (!raw) return true;
    ChipReading r;
    r.kind = kind;
    r.number = n;
    r.label = root.text(dir + "/" + kind + std::to_string(n) + "_label").value_or("");
    r.value = static_cast<double>(*raw) * k.scale;
    chip.readings.push_back(std::move(r));
    return true;
  }
  return false;
}

}  // namespace

std::vector<Chip> read_chips(const sysfs::SysRoot& root) {
  std::vector<Chip> chips;
  for (const auto& entry : root.entries("/sys/class/hwmon")) {
    const std::string dir = "/sys/class/hwmon/" + entry;
    Chip chip;
    chip.name = root.text(dir + "/name").value_or(entry);
    chip.device = root.resolved(dir + "/device");
    for (const auto& file : root.entries(dir)) read_entry(root, dir, file, chip);
    std::sort(chip.readings.begin(), chip.readings.end(), [](const ChipReading& a, const ChipReading& b) {
      return a.kind != b.kind ? a.kind < b.kind : a.number < b.number;
    });
    chips.push_back(std::move(chip));
  }
  return chips;
}

std::vector<const ChipReading*> readings_of(const Chip& chip, const std::string& kind) {
  std::vector<const ChipReading*> found;
  for (const auto& r : chip.readings) {
    if (r.kind == kind) found.push_back(&r);
  }
  return found;
}

}  // namespace mykestrix::hwmon
