#include <gtest/gtest.h>

#include <string>

#include "hardware/sections.h"
#include "hardware/stats_builder.h"
#include "test_report.h"

namespace mykestrix::hardware {
namespace {

using testing::node;
using testing::sensor;
using T = SensorType;
using H = HardwareType;

std::string json_node(const std::string& name, int type, const std::string& sensors, const std::string& sub = "") {
  std::string out =
      R"({"Name":")" + name + R"(","HardwareType":)" + std::to_string(type) + R"(,"Sensors":[)" + sensors + "]";
  if (!sub.empty()) out += R"(,"SubHardware":[)" + sub + "]";
  return out + "}";
}
std::string json_sensor(const std::string& name, int type, const std::string& value, int index = 0) {
  return R"({"Name":")" + name + R"(","SensorType":)" + std::to_string(type) + R"(,"Index":)" + std::to_string(index) +
         R"(,"Value":)" + value + R"(,"Max":)" + value + R"(,"Min":)" + value + "}";
}

SystemStats build(const std::string& report) {
  SystemStats stats = new_system_stats();
  build_system_stats(stats, report);
  return stats;
}

TEST(Builder, IndexesCountNodesOfTheirOwnKind) {
  const SystemStats s =
      build("[" + json_node("Disk A", 7, "") + "," + json_node("GPU", 4, "") + "," + json_node("Wi-Fi", 8, "") + "," +
            json_node("Disk B", 7, "") + "," + json_node("iGPU", 6, "") + "]");
  ASSERT_EQ(s.disks.size(), 2u);
  EXPECT_EQ(s.disks[1].index, 1u);
  ASSERT_EQ(s.network_adapters.size(), 1u);
  EXPECT_EQ(s.network_adapters[0].index, 0u);
  ASSERT_EQ(s.gpus.size(), 2u);
  EXPECT_EQ(s.gpus[1].index, 1u);
  EXPECT_EQ(s.gpus[1].gpu_type, GpuType::Intel);
}

TEST(Builder, UnreadableReportLeavesTheRecordEmptyAndLogsOnce) {
  std::vector<std::string> lines;
  SystemStats stats = new_system_stats();
  build_system_stats(stats, "not json", [&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_TRUE(stats.cpu.name.empty());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "Failed to fetch data from OHM API: Json { context: \"Failed to parse hardware report\", "
            "source: Error(\"expected ident\", line: 1, column: 2) }");
}

TEST(Memory, SensorsModulesAndTimings) {
  const std::string dimm = json_node(
      "DIMM #1", 3,
      json_sensor("DIMM #1", 4, "41") + "," + json_sensor("Capacity", 12, "17179869184") + "," +
          json_sensor("Capacity", 5, "1") + "," + json_sensor("tRCD", 16, "22") + "," + json_sensor("tRC", 16, "48") +
          "," + json_sensor("tRFC", 16, "999") + "," + json_sensor("tWR", 16, "30") + "," +
          json_sensor("tWTR", 16, "888") + "," + json_sensor("tRP", 16, "20"));
  const SystemStats s =
      build("[" +
            json_node("Generic Memory", 3,
                      json_sensor("Memory Used", 0, "8589934592") + "," +
                          json_sensor("Memory Available", 0, "4294967296") + "," + json_sensor("memory", 5, "50"),
                      dimm) +
            "," + json_node("Second", 3, json_sensor("Memory", 5, "61.5")) + "]");
  EXPECT_EQ(s.ram.name, "Second");
  EXPECT_EQ(s.ram.used.current, 8.0f);
  EXPECT_EQ(s.ram.usage.current, 61.5f);
  // The second node has no Used/Available sensors: its total is computed from what stands.
  EXPECT_EQ(s.ram.total, 12.0f);
  ASSERT_EQ(s.ram.dimms.size(), 1u);
  const DimmStats& d = s.ram.dimms[0];
  EXPECT_EQ(d.temperature.current, 41.0f);
  EXPECT_EQ(d.capacity.current, 16.0f);
  EXPECT_EQ(d.timing.trcd.current, 22.0f);
  EXPECT_EQ(d.timing.trc.current, 48.0f);
  EXPECT_EQ(d.timing.twr.current, 30.0f);
  EXPECT_EQ(d.timing.trp.current, 20.0f);
  EXPECT_EQ(d.timing.trfc1.current, 0.0f);
  EXPECT_EQ(d.timing.twtr_s.current, 0.0f);
}

TEST(Storage, DriveTypeRules) {
  struct Case {
    std::string name;
    std::string sensors;
    DriveType expected;
  };
  const Case cases[] = {
      {"Samsung SSD 980", "", DriveType::Ssd},
      {"WD Blue sSd", "", DriveType::Ssd},
      {"KXG60ZNV512G NVMe KIOXIA", "", DriveType::Nvme},
      {"Generic Disk", "", DriveType::Unknown},
      {"Toshiba HDD", "", DriveType::Hdd},
      {"Toshiba HDD", json_sensor("Available Spare", 11, "100"), DriveType::Ssd},
      {"Generic Disk", json_sensor("Remaining Life", 11, "97"), DriveType::Ssd},
      {"SSD\u0130", "", DriveType::Ssd},
  };
  for (const Case& c : cases) {
    const SystemStats s = build("[" + json_node(c.name, 7, c.sensors) + "]");
    EXPECT_EQ(s.disks.at(0).drive_type, c.expected) << c.name;
  }
}

TEST(Storage, SensorsByNameAndNumberedTemperatures) {
  const SystemStats s = build(
      "[" +
      json_node("NVMe Disk", 7,
                json_sensor("Temperature 3", 4, "45", 2) + "," + json_sensor("Temperature 4", 5, "99", 3) + "," +
                    json_sensor("Temperature 9", 4, "38", 0) + "," + json_sensor("Data Written", 3, "2147483648") +
                    "," + json_sensor("Host Write Commands", 3, "77")) +
      "]");
  const DiskStats& d = s.disks.at(0);
  EXPECT_EQ(d.temperature_2.current, 45.0f);
  EXPECT_EQ(d.temperature.current, 38.0f);
  EXPECT_EQ(d.lifetime.data_written.current, 2.0f);
  EXPECT_EQ(d.lifetime.host_writes.current, 77.0f);
  EXPECT_FALSE(d.wmi_model.has_value());
}

TEST(NetworkAndBattery, SensorsByExactName) {
  const SystemStats s = build(
      "[" +
      json_node("Wi-Fi", 8, json_sensor("Download Speed", 14, "1024") + "," + json_sensor("download speed", 14, "1")) +
      "," +
      json_node("Battery A", 12, json_sensor("Voltage", 0, "12.1") + "," + json_sensor("Charge Level", 10, "80")) +
      "," + json_node("Battery B", 12, json_sensor("Remaining Time (Estimated)", 15, "3600")) + "]");
  EXPECT_EQ(s.network_adapters.at(0).download_speed.current, 1024.0f);
  EXPECT_EQ(s.battery.name, "Battery B");
  EXPECT_EQ(s.battery.voltages.current, 12.1f);  // kept from the first battery node
  EXPECT_EQ(s.battery.charge_level.current, 80.0f);
  EXPECT_EQ(s.battery.remaining_time.current, 3600.0f);
}

GpuStats gpu_of(const std::vector<Sensor>& sensors) {
  GpuStats g;
  fill_gpu_stats(g, node("GPU X", H::GpuIntel, sensors), 3);
  return g;
}

TEST(GpuSection, NoSensorsIsPrimaryWithZeros) {
  const GpuStats g = gpu_of({});
  EXPECT_EQ(g.name, "GPU X");
  EXPECT_EQ(g.index, 3u);
  EXPECT_TRUE(g.is_primary);
}

TEST(GpuSection, IntegratedGpuIsPrimaryOnlyWhenBusy) {
  EXPECT_FALSE(gpu_of({sensor("D3D Shared Memory Total", T::SmallData, 8192)}).is_primary);
  EXPECT_TRUE(
      gpu_of({sensor("D3D Shared Memory Total", T::SmallData, 8192), sensor("GPU Core", T::Clock, 300)}).is_primary);
  EXPECT_TRUE(
      gpu_of({sensor("D3D Shared Memory Total", T::SmallData, 8192), sensor("GPU Memory Total", T::SmallData, 4096)})
          .is_primary);
}

TEST(GpuSection, TableTypesAndFallbackTemperature) {
  const GpuStats g = gpu_of({sensor("GPU Temperature", T::Temperature, 50), sensor("GPU Hot", T::Temperature, 90),
                             sensor("GPU Core", T::Fan, 1234), sensor("GPU Memory Used", T::SmallData, 512),
                             sensor("GPU Shader", T::Load, 1500), sensor("GPU Fan #2", T::Fan, 2000)});
  EXPECT_EQ(g.temperature.current, 50.0f);  // the second unlisted one does not overwrite
  EXPECT_EQ(g.fan.speed_rpm.current, 0.0f);
  EXPECT_EQ(g.fan.speed_rpm_2.current, 2000.0f);
  EXPECT_EQ(g.memory.used.current, 512.0f);
  EXPECT_EQ(g.clock.shader.current, 1500.0f);
  EXPECT_EQ(gpu_of({sensor("GPU Temperature", T::Temperature, 50), sensor("GPU Core", T::Temperature, 61)})
                .temperature.current,
            61.0f);
}

}  // namespace
}  // namespace mykestrix::hardware
