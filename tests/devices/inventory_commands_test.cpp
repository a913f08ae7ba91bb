// The inventory commands as the pages call them: the real application on the headless host
// (mykestrix-invoke) on a test machine profile.
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "tests/support/invoke_run.h"
#include "tests/support/test_machine.h"

namespace mykestrix::test {
namespace {

using nlohmann::json;

std::vector<json> answers(const std::vector<std::string>& args) { return run_invoke({.args = args}).answers; }

TEST(InventoryCommands, AnswersOfTheLaptopSampleAndArgumentChecks) {
  TestMachine machine("tester", "laptop");  // one battery, one display at 150 %
  auto run =
      answers({"get_battery_info", "{}", "get_display_info", "{}", "get_hardware_ids", R"({"filterMicrosoft":"yes"})",
               "get_hardware_ids", R"({"filterMicrosoft":null})", "get_hardware_ids", R"({"filterMicrosoft":true})"});
  ASSERT_EQ(run.size(), 5u);
  EXPECT_EQ(run[0]["ok"]["model"], "KESTRIX K14A-57");
  EXPECT_EQ(run[0]["ok"]["technology"], "LithiumIon");
  EXPECT_EQ(run[0]["ok"]["time_to_empty"], 13943);
  EXPECT_EQ(run[1],
            json::parse(R"({"ok":{"monitors":[{"name":"Generic PnP Monitor","width":2560,"height":1600,"width_mm":301,)"
                        R"("height_mm":188,"frequency":165.0,"is_primary":true,"diagonal":14}]}})"));
  EXPECT_EQ(run[2], (json{{"err",
                           "invalid args `filterMicrosoft` for command `get_hardware_ids`: invalid type: string "
                           "\"yes\", expected a boolean"}}));
  const auto& all = run[3]["ok"];
  const auto& filtered = run[4]["ok"];
  ASSERT_TRUE(all.is_array() && filtered.is_array());
  EXPECT_GT(all.size(), filtered.size());
  for (const auto& entry : filtered) {
    ASSERT_FALSE(entry["Name"].is_null());
    if (entry["DriverProviderName"].is_string()) {
      EXPECT_EQ(entry["DriverProviderName"].get<std::string>().find("Microsoft"), std::string::npos) << entry.dump();
    }
  }
}

TEST(InventoryCommands, DesktopWithoutBatteryOrMonitor) {
  TestMachine machine;
  machine.set_setting("system_root", "no-hardware");  // nothing under /sys: no battery
  machine.write_file("displays.json", R"({"displays":[]})");
  auto run = answers({"get_battery_info", "{}", "get_display_info", "{}"});
  EXPECT_EQ(run, (std::vector<json>{{{"err", "Resource not found: No battery found"}},
                                    {{"ok", {{"monitors", json::array()}}}}}));
}

}  // namespace
}  // namespace mykestrix::test
