// This machine's readings: /proc and /sys below a root folder.
#include "platform/hwmon/machine_readings.h"
#include "platform/hwmon/real_report.h"
#include "platform/linux/sysfs/sysfs.h"

namespace mykestrix::hwmon {
namespace {

// The lock keys as the keyboard LEDs show them (/sys/class/leds/<input>::capslock, ::numlock).
KeyState read_key_leds(const sysfs::SysRoot& root) {
  KeyState keys;
  for (const auto& led : root.entries("/sys/class/leds")) {
    const bool caps = led.ends_with("::capslock");
    const bool num = led.ends_with("::numlock");
    if (!caps && !num) continue;
    const bool lit = root.number("/sys/class/leds/" + led + "/brightness").value_or(0) > 0;
    if (caps) keys.caps_lock = keys.caps_lock || lit;
    if (num) keys.num_lock = keys.num_lock || lit;
  }
  return keys;
}

}  // namespace

struct MachineReadings::State {
  RealReport real;
};

MachineReadings::MachineReadings() : state_(std::make_unique<State>()) {}
MachineReadings::~MachineReadings() = default;

std::string MachineReadings::update_report(const std::filesystem::path& root) { return state_->real.update(root); }

KeyState MachineReadings::keys(const std::filesystem::path& root) { return read_key_leds(sysfs::SysRoot(root)); }

}  // namespace mykestrix::hwmon
