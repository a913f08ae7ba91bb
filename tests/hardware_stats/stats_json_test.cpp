#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "hardware/system_stats_json.h"
#include "json/writer.h"

namespace mykestrix::hardware {
namespace {

std::vector<std::string> keys(const nlohmann::ordered_json& object) {
  std::vector<std::string> out;
  for (const auto& [k, v] : object.items()) out.push_back(k);
  return out;
}

SystemStats sample() {
  SystemStats s = new_system_stats();
  s.cpu.name = "CPU";
  s.cpu.total_load = 45.3f;
  s.cpu.total_frequency = 100.0f;
  s.cpu.bus_speed.current = std::numeric_limits<float>::infinity();
  s.cpu.bus_speed.maximum = 0.1f;
  DiskStats disk;
  disk.name = "Disk";
  s.disks.push_back(disk);
  return s;
}

TEST(StatsJson, ApplicationFormKeepsDeclarationOrderAndShortestFloats) {
  const auto doc = system_stats_answer(sample());
  const std::string text = doc.dump();
  EXPECT_EQ(keys(doc), (std::vector<std::string>{"cpu", "gpus", "ram", "disks", "network_adapters", "battery"}));
  const auto disk = keys(doc["disks"][0]);
  EXPECT_EQ(std::vector<std::string>(disk.begin(), disk.begin() + 4),
            (std::vector<std::string>{"name", "index", "drive_type", "temperature"}));
  EXPECT_EQ(std::vector<std::string>(disk.end() - 3, disk.end()),
            (std::vector<std::string>{"health_status", "operational_status", "bus_type"}));
  EXPECT_EQ(keys(doc["cpu"]).size(), 34u);
  EXPECT_NE(text.find(R"("total_frequency":100.0,"total_load":45.3,)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("bus_speed":{"minimum":0.0,"maximum":0.1,"current":null})"), std::string::npos);
  EXPECT_NE(text.find(R"("total_power":null)"), std::string::npos);
  EXPECT_NE(text.find(R"("drive_type":"Unknown")"), std::string::npos);
  EXPECT_NE(text.find(R"("size":null,"health_status":null)"), std::string::npos);
  EXPECT_NE(text.find(R"("battery":{"name":"","voltages":{"minimum":0.0,)"), std::string::npos);
}

TEST(StatsJson, HelperFormSortsKeysAndWidensFloats) {
  const std::string text = json::to_string(system_stats_to_value(sample()));
  const auto doc = nlohmann::ordered_json::parse(text);
  EXPECT_EQ(keys(doc), (std::vector<std::string>{"battery", "cpu", "disks", "gpus", "network_adapters", "ram"}));
  EXPECT_EQ(keys(doc["cpu"]["bus_speed"]), (std::vector<std::string>{"current", "maximum", "minimum"}));
  EXPECT_NE(text.find(R"("total_load":45.29999923706055)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("total_frequency":100.0)"), std::string::npos);
  EXPECT_NE(text.find(R"("bus_speed":{"current":null,"maximum":0.10000000149011612,"minimum":0.0})"),
            std::string::npos);
  EXPECT_EQ(doc["disks"][0]["wmi_model"], nullptr);
  EXPECT_EQ(keys(doc["cpu"]["amd_ccd_temps"]).back(), "ccds_max");
}

TEST(StatsJson, BothFormsHoldTheSameMembers) {
  SystemStats s = sample();
  GpuStats gpu;
  gpu.name = "GPU";
  s.gpus.push_back(gpu);
  s.cpu.cores.emplace_back().threads.emplace_back().load.push(MetricValue{1, 2, 3});
  s.ram.dimms.emplace_back();
  s.network_adapters.emplace_back();
  // Parsing into nlohmann's sorted object makes the member order irrelevant; the numbers differ
  // only where the widened form shows more digits, so compare shapes.
  std::function<void(const nlohmann::json&, const nlohmann::json&, const std::string&)> same_shape =
      [&](const nlohmann::json& a, const nlohmann::json& b, const std::string& path) {
        ASSERT_EQ(a.type(), b.type()) << path;
        if (a.is_object()) {
          ASSERT_EQ(a.size(), b.size()) << path;
          for (const auto& [k, v] : a.items()) same_shape(v, b.at(k), path + "." + k);
        } else if (a.is_array()) {
          ASSERT_EQ(a.size(), b.size()) << path;
          for (std::size_t i = 0; i < a.size(); ++i) same_shape(a[i], b[i], path + "[]");
        }
      };
  same_shape(nlohmann::json(system_stats_answer(s)), nlohmann::json::parse(json::to_string(system_stats_to_value(s))),
             "");
}

}  // namespace
}  // namespace mykestrix::hardware
