#include <string>

#include "platform/hwmon/collectors.h"

namespace mykestrix::hwmon {

std::vector<Hardware> collect_board(const sysfs::SysRoot& root, std::vector<Chip>& chips) {
  Hardware board;
  board.type = hardware_type::motherboard;
  board.name = root.fixed_text("/sys/class/dmi/id/board_name").value_or("Motherboard");
  for (auto& chip : chips) {
    if (chip.used || chip.readings.empty()) continue;
    chip.used = true;
    Hardware node;
    node.type = hardware_type::super_io;
    node.name = chip.name;
    int temps = 0;
    int fans = 0;
    int volts = 0;
    for (const auto& r : chip.readings) {
      if (r.kind == "temp") {
        node.add(r.label.empty() ? "Temperature #" + std::to_string(++temps) : r.label, sensor_type::temperature,
                 r.value);
      } else if (r.kind == "fan") {
        node.add(r.label.empty() ? "Fan #" + std::to_string(++fans) : r.label, sensor_type::fan, r.value);
      } else if (r.kind == "in") {
        node.add(r.label.empty() ? "Voltage #" + std::to_string(++volts) : r.label, sensor_type::voltage, r.value);
      } else if (r.kind == "pwm") {
        node.add("Fan Control #" + std::to_string(r.number), sensor_type::control, r.value);
      }
    }
    board.sub_hardware.push_back(std::move(node));
  }
  if (board.sub_hardware.empty() && !root.fixed_text("/sys/class/dmi/id/board_name")) return {};
  return {std::move(board)};
}

}  // namespace mykestrix::hwmon
