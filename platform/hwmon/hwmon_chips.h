#pragma once
// The kernel's sensor chips (/sys/class/hwmon/hwmonN): each chip's name, the device it
// belongs to and its readings in the units the report uses.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/sysfs/sysfs.h"

namespace mykestrix::hwmon {

struct ChipReading {
  std::string kind;   // temp, fan, in, curr, power, freq, pwm
  int number = 0;     // the N of tempN_input
  std::string label;  // tempN_label, empty when absent
  double value = 0;   // °C, rpm, V, A, W, MHz, percent
};

struct Chip {
  std::string name;
  std::filesystem::path device;  // resolved device folder; empty when the chip has none
  std::vector<ChipReading> readings;
  bool used = false;  // claimed by a section of the report
};

std::vector<Chip> read_chips(const sysfs::SysRoot& root);

// The readings of one kind, in number order.
std::vector<const ChipReading*> readings_of(const Chip& chip, const std::string& kind);

}  // namespace mykestrix::hwmon
