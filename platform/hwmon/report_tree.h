#pragma once
// The sensor tree the library reports: hardware nodes with their sensors, written as the JSON
// array the report reader expects. Kinds are the hardware- and sensor-type numbers of the
// monitoring library the helper's runtime folder ships.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mykestrix::hwmon {

namespace hardware_type {
inline constexpr int motherboard = 0;
inline constexpr int super_io = 1;
inline constexpr int cpu = 2;
inline constexpr int memory = 3;
inline constexpr int gpu_nvidia = 4;
inline constexpr int gpu_amd = 5;
inline constexpr int gpu_intel = 6;
inline constexpr int storage = 7;
inline constexpr int network = 8;
inline constexpr int battery = 12;
}  // namespace hardware_type

namespace sensor_type {
inline constexpr int voltage = 0;
inline constexpr int current = 1;
inline constexpr int power = 2;
inline constexpr int clock = 3;
inline constexpr int temperature = 4;
inline constexpr int load = 5;
inline constexpr int fan = 7;
inline constexpr int control = 9;
inline constexpr int level = 10;
inline constexpr int data = 12;
inline constexpr int small_data = 13;
inline constexpr int throughput = 14;
inline constexpr int time_span = 15;
inline constexpr int energy = 17;
}  // namespace sensor_type

struct Sensor {
  std::string name;
  int type = 0;
  std::uint64_t index = 0;
  double value = 0;
  double min = 0;
  double max = 0;
};

struct Hardware {
  std::string name;
  int type = 0;
  std::vector<Hardware> sub_hardware;
  std::vector<Sensor> sensors;

  // Appends a reading; its index counts the node's earlier sensors of the same kind.
  void add(std::string sensor_name, int sensor_type, double value);
};

// The smallest and largest reading seen per sensor across updates, as the library keeps them.
class SensorExtremes {
 public:
  // Sets min and max of every sensor in the tree from its history and records the new values.
  void apply(std::vector<Hardware>& report);

 private:
  void apply_node(const std::string& parent, Hardware& node);
  std::map<std::string, std::pair<double, double>> seen_;
};

// The report text: a JSON array of nodes with the keys Name, HardwareType, SubHardware,
// Sensors and, per sensor, Name, SensorType, Index, Value, Max, Min. A reading that is not a
// finite number is written as the text "NaN".
std::string write_report(const std::vector<Hardware>& report);

}  // namespace mykestrix::hwmon
