// The readings on Windows, where the library of ours reads no sensors (the maker's library does
// that in the product): the report is the one with no sensors, the lock keys are the keyboard's
// own state.

#include "platform/hwmon/machine_readings.h"
#include "platform/hwmon/report_tree.h"
#include "platform/windows/win32.h"

namespace mykestrix::hwmon {

struct MachineReadings::State {};

MachineReadings::MachineReadings() : state_(std::make_unique<State>()) {}
MachineReadings::~MachineReadings() = default;

std::string MachineReadings::update_report(const std::filesystem::path&) { return write_report({}); }

KeyState MachineReadings::keys(const std::filesystem::path&) {
  KeyState keys;
  // The low bit of a toggle key's state says whether it is on.
  keys.caps_lock = (::GetKeyState(VK_CAPITAL) & 1) != 0;
  keys.num_lock = (::GetKeyState(VK_NUMLOCK) & 1) != 0;
  return keys;
}

}  // namespace mykestrix::hwmon
