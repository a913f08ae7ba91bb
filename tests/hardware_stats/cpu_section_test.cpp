#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "hardware/sections.h"
#include "test_report.h"

namespace mykestrix::hardware {
namespace {

using testing::node;
using testing::sensor;
using T = SensorType;

TEST(CoreSensorName, Table) {
  struct Case {
    const char* name;
    std::optional<CoreSensorName> expected;
  };
  const Case cases[] = {
      {"P-Core #3", CoreSensorName{3, CoreType::Performance, std::nullopt}},
      {"E-Core (Alpha) #2", CoreSensorName{2, CoreType::Efficiency, "Alpha"}},
      {"LP E-Core #1", CoreSensorName{1, CoreType::LowPowerEfficiency, std::nullopt}},
      {"Core #1 Thread #2", CoreSensorName{1, CoreType::Standard, std::nullopt}},
      {"CPU Core #12", CoreSensorName{12, CoreType::Standard, std::nullopt}},
      {"Core\u00a0#+7", CoreSensorName{7, CoreType::Standard, std::nullopt}},
      {"E-Core () #4", CoreSensorName{4, CoreType::Efficiency, ""}},
      {"CPU Core Max", std::nullopt},
      {"CPU Cores", std::nullopt},
      {"Core", std::nullopt},
      {"Core #", std::nullopt},
      {"Core #+", std::nullopt},
      {"Core #-1", std::nullopt},
      {"Core #18446744073709551616", std::nullopt},
      {"E-Core (Alpha #2", std::nullopt},
      {"Cor #1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_core_sensor_name(c.name), c.expected) << c.name;
}

CpuStats fill(const std::vector<Hardware>& nodes) {
  CpuStats cpu = new_system_stats().cpu;
  for (const Hardware& n : nodes) fill_cpu_stats(cpu, n);
  return cpu;
}

TEST(CpuSection, HybridTypedNamesLandOnTheirCores) {
  std::vector<Sensor> sensors;
  for (int i = 1; i <= 6; ++i) sensors.push_back(sensor("P-Core #" + std::to_string(i), T::Load, 10));
  for (int i = 1; i <= 8; ++i) sensors.push_back(sensor("E-Core #" + std::to_string(i), T::Load, 20));
  sensors.push_back(sensor("LP E-Core #1", T::Load, 30));
  sensors.push_back(sensor("LP E-Core #2", T::Load, 40));
  sensors.push_back(sensor("P-Core #1 Thread #2", T::Load, 50));
  const CpuStats cpu = fill({node("Intel Core Ultra 7", HardwareType::Cpu, sensors)});
  EXPECT_TRUE(cpu.is_intel_hybrid);
  EXPECT_EQ(cpu.p_core_count, 6u);
  EXPECT_EQ(cpu.e_core_count, 8u);
  EXPECT_EQ(cpu.lp_e_core_count, 2u);
  ASSERT_EQ(cpu.cores.size(), 16u);
  EXPECT_EQ(cpu.cores[0].threads.size(), 2u);
  EXPECT_EQ(cpu.cores[0].threads[1].load.latest().current, 50.0f);
  EXPECT_EQ(cpu.cores[6].core_type, CoreType::Efficiency);
  EXPECT_EQ(cpu.cores[6].threads[0].load.latest().current, 20.0f);
  EXPECT_EQ(cpu.cores[15].core_type, CoreType::LowPowerEfficiency);
  EXPECT_EQ(cpu.cores[15].threads[0].load.latest().current, 40.0f);
  EXPECT_EQ(cpu.logical_processor_count, 17u);
  EXPECT_EQ(cpu.core_count, 16u);
}

TEST(CpuSection, HybridByNameCountsTwoThreadCoresAsPerformance) {
  std::vector<Sensor> sensors;
  for (int core = 1; core <= 2; ++core) {
    sensors.push_back(sensor("Core #" + std::to_string(core) + " Thread #1", T::Load, 1));
    sensors.push_back(sensor("Core #" + std::to_string(core) + " Thread #2", T::Load, 1));
  }
  for (int core = 3; core <= 6; ++core) sensors.push_back(sensor("Core #" + std::to_string(core), T::Load, 1));
  const CpuStats cpu = fill({node("13th Gen Intel Core i7-1360P", HardwareType::Cpu, sensors)});
  EXPECT_TRUE(cpu.is_intel_hybrid);
  EXPECT_EQ(cpu.p_core_count, 2u);
  EXPECT_EQ(cpu.e_core_count, 4u);
  ASSERT_EQ(cpu.cores.size(), 6u);
  EXPECT_EQ(cpu.cores[1].core_type, CoreType::Performance);
  EXPECT_EQ(cpu.cores[2].core_type, CoreType::Efficiency);
}

TEST(CpuSection, AmdLogicalProcessorNumbering) {
  const CpuStats cpu = fill({node("AMD Ryzen 7 7840HS", HardwareType::Cpu,
                                  {sensor("CPU Core #3", T::Load, 30), sensor("CPU Core #4", T::Load, 40),
                                   sensor("CPU Core #3", T::Clock, 3000, 3100, 2900)})});
  EXPECT_FALSE(cpu.is_intel_hybrid);
  ASSERT_EQ(cpu.cores.size(), 2u);
  const CpuCoreStats& core = cpu.cores[1];
  ASSERT_EQ(core.threads.size(), 2u);
  EXPECT_EQ(core.threads[0].load.latest().current, 30.0f);
  EXPECT_EQ(core.threads[1].load.latest().current, 40.0f);
  EXPECT_EQ(core.threads[0].frequency.latest().current, 3000.0f);
  EXPECT_EQ(core.threads[1].frequency.latest().current, 3000.0f);
  EXPECT_TRUE(cpu.cores[0].threads.empty());
}

TEST(CpuSection, ReadingsReachOnlyThreadsThatExistAndZeroTemperaturesAreNotStored) {
  const CpuStats cpu =
      fill({node("Intel Core i5-8250U", HardwareType::Cpu,
                 {sensor("Core #2", T::Temperature, 0, 0, 0), sensor("Core #1", T::Clock, 2000),
                  sensor("Core #1", T::Temperature, 60, 70, 50), sensor("Core #1 Thread #1", T::Load, 10),
                  sensor("Core #1 Thread #2", T::Load, 0, 0, 0)})});
  ASSERT_EQ(cpu.cores.size(), 2u);
  EXPECT_EQ(cpu.cores[1].threads.size(), 1u);
  EXPECT_TRUE(cpu.cores[1].threads[0].temperature.empty());
  ASSERT_EQ(cpu.cores[0].threads.size(), 2u);
  EXPECT_EQ(cpu.cores[0].threads[0].temperature.size(), 1u);
  EXPECT_TRUE(cpu.cores[0].threads[1].temperature.empty());
  EXPECT_EQ(cpu.cores[0].threads[1].load.size(), 1u);  // an all-zero load is kept
  EXPECT_EQ(cpu.logical_processor_count, 3u);
  EXPECT_FLOAT_EQ(cpu.total_temperature, 60.0f / 3.0f);
  EXPECT_FLOAT_EQ(cpu.maximum_temperature, 70.0f / 3.0f);
}

TEST(CpuSection, FilteredNamesAndVoltages) {
  const CpuStats cpu =
      fill({node("Intel Core i5-8250U", HardwareType::Cpu,
                 {sensor("Core #1 Distance to TjMax", T::Temperature, 40), sensor("Core #1 (Effective)", T::Clock, 900),
                  sensor("Core #1 VID", T::Voltage, 1.1f), sensor("Core #1", T::Voltage, 0.9f),
                  sensor("CPU Core #2", T::Voltage, 1.3f)})});
  EXPECT_TRUE(cpu.cores.empty());
  ASSERT_EQ(cpu.voltage.per_core.size(), 2u);
  EXPECT_EQ(cpu.voltage.per_core[0].current, 1.1f);
  EXPECT_FLOAT_EQ(cpu.voltage.core.current, (1.1f + 1.3f) / 2);
}

TEST(CpuSection, FixedNamesPackagePowerHistoryAndMicroarchitectures) {
  std::vector<Sensor> sensors = {sensor("CPU Package", T::Temperature, 70),
                                 sensor("CPU Package", T::Temperature, 99),
                                 sensor("CPU Package", T::Power, 15),
                                 sensor("Package", T::Power, 12),
                                 sensor("Core (Tctl/Tdie)", T::Temperature, 65, 80),
                                 sensor("E-Core (Crestmont) #1", T::Load, 5),
                                 sensor("E-Core (Crestmont) #2", T::Load, 5),
                                 sensor("P-Core #1", T::Load, 5)};
  for (int i = 0; i < 605; ++i) sensors.push_back(sensor("CPU Cores", T::Power, static_cast<float>(i)));
  const CpuStats cpu = fill({node("Intel Core Ultra 5", HardwareType::Cpu, sensors)});
  ASSERT_EQ(cpu.package_temperature.size(), 1u);
  EXPECT_EQ(cpu.package_temperature[0].cpu_package.current, 70.0f);
  EXPECT_EQ(cpu.package_power_intel.current, 15.0f);
  EXPECT_EQ(cpu.intel_power.package.current, 15.0f);
  EXPECT_EQ(cpu.package_power_amd.current, 12.0f);
  EXPECT_EQ(cpu.power.size(), 600u);
  EXPECT_EQ(cpu.power[0].current, 5.0f);
  EXPECT_EQ(cpu.total_power, 604.0f);
  EXPECT_EQ(cpu.e_core_microarchitectures, std::vector<std::string>{"Crestmont"});
  EXPECT_EQ(cpu.cores[1].microarchitecture, "Crestmont");
  // No thread temperatures: the Tctl/Tdie reading stands in.
  EXPECT_EQ(cpu.total_temperature, 65.0f);
  EXPECT_EQ(cpu.maximum_temperature, 80.0f);
}

TEST(CpuSection, EmptyNodeGivesNegativeZeroTotalsAndAbsentPower) {
  const CpuStats cpu = fill({node("Intel Core i5", HardwareType::Cpu, {})});
  EXPECT_TRUE(cpu.cores.empty());
  EXPECT_TRUE(std::signbit(cpu.total_load) && cpu.total_load == 0.0f);
  EXPECT_TRUE(std::signbit(cpu.average_frequency));
  EXPECT_FALSE(cpu.total_power.has_value());
  EXPECT_EQ(cpu.name, "Intel Core i5");
}

TEST(CpuSection, AmdPackagePowerFillsPowerWhenThereIsNoCoresHistory) {
  const CpuStats cpu = fill({node("AMD Ryzen 5", HardwareType::Cpu, {sensor("Package", T::Power, 20, 35, 5)})});
  EXPECT_EQ(cpu.total_power, 20.0f);
  EXPECT_EQ(cpu.maximum_power, 35.0f);
  EXPECT_EQ(cpu.average_power, 20.0f);
}

// A core number far beyond any real processor must not grow the core list.
TEST(CpuSection, AbsurdCoreNumbersAreSkippedAtOnce) {
  const CpuStats cpu = fill({node("Intel Core i7", HardwareType::Cpu,
                                  {sensor("CPU Core #4000000000", T::Load, 1), sensor("Core #601", T::Clock, 1),
                                   sensor("Core #1 Thread #4000000000", T::Load, 1),
                                   sensor("P-Core #4000000000", T::Temperature, 1), sensor("Core #600", T::Load, 1)})});
  EXPECT_EQ(cpu.cores.size(), 600u);  // "Core #600" is index 599, the last one kept
  EXPECT_EQ(cpu.logical_processor_count, 1u);
}

}  // namespace
}  // namespace mykestrix::hardware
