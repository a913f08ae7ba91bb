#pragma once
// What this system's machine gives the library in real mode: the sensor report and the lock
// keys. Each system has its own machine_<system>.cpp.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/hwmon/key_state.h"

namespace mykestrix::hwmon {

// The machine's readings for one handle. It keeps what one update needs from the one before
// (counters for loads and rates, Min/Max, what does not change while the machine runs).
class MachineReadings {
 public:
  MachineReadings();
  ~MachineReadings();
  MachineReadings(const MachineReadings&) = delete;
  MachineReadings& operator=(const MachineReadings&) = delete;

  // Reads the machine (below `root` where the system has such a tree) and answers the report.
  std::string update_report(const std::filesystem::path& root);
  KeyState keys(const std::filesystem::path& root);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace mykestrix::hwmon
