// The battery inventory: units and derived values, and the walk over the batteries of a
// test machine profile.
#include <gtest/gtest.h>

#include <filesystem>

#include "hardware/inventory/battery_info.h"
#include "tests/support/test_machine.h"

namespace mykestrix::hardware {
namespace {

using nlohmann::json;
namespace pb = platform::battery;

BatteryReadings readings(std::uint32_t power_state, std::uint32_t capacity_mwh, std::int32_t rate_mw,
                         std::uint32_t full_mwh = 60000, std::uint32_t design_mwh = 60000) {
  BatteryReadings r;
  r.information.full_charged_capacity = full_mwh;
  r.information.designed_capacity = design_mwh;
  r.status.power_state = power_state;
  r.status.capacity = capacity_mwh;
  r.status.voltage = 12000;
  r.status.rate = rate_mw;
  return r;
}

TEST(BatteryDerived, TimesHealthAndCharge) {
  struct Case {
    std::string name;
    BatteryReadings readings;
    BatteryState state;
    std::optional<std::uint64_t> to_full, to_empty;
    float health_percentage, state_of_health, state_of_charge;
  };
  const std::vector<Case> cases{
      {"charging at 0 W", readings(pb::BATTERY_CHARGING, 30000, 0), BatteryState::Charging, {}, {}, 100, 1, 50},
      {"30 Wh missing at 1 W is 30 h",
       readings(pb::BATTERY_CHARGING, 30000, 1000),
       BatteryState::Charging,
       {},
       {},
       100,
       1,
       50},
      {"30 Wh missing at 10 W",
       readings(pb::BATTERY_CHARGING, 30000, 10000),
       BatteryState::Charging,
       10800,
       {},
       100,
       1,
       50},
      // 6000 mW × 0.001 in 32-bit floats is a hair above 6 W: just under 10 hours, truncated.
      {"just under 10 h to full",
       readings(pb::BATTERY_CHARGING, 0, 6000),
       BatteryState::Charging,
       35999,
       {},
       100,
       1,
       0},
      {"over 10 h to full", readings(pb::BATTERY_CHARGING, 0, 5999), BatteryState::Charging, {}, {}, 100, 1, 0},
      {"discharging 50 Wh at 0.1 W",
       readings(pb::BATTERY_DISCHARGING, 50000, -100),
       BatteryState::Discharging,
       {},
       {},
       100,
       1,
       83.33333F},
      {"discharging 50 Wh at 10 W",
       readings(pb::BATTERY_DISCHARGING, 50000, -10000),
       BatteryState::Discharging,
       {},
       18000,
       100,
       1,
       83.33333F},
      {"unknown rate counts as 0 W",
       readings(pb::BATTERY_DISCHARGING, 50000, pb::BATTERY_UNKNOWN_RATE),
       BatteryState::Discharging,
       {},
       {},
       100,
       1,
       83.33333F},
      {"above design capacity",
       readings(pb::BATTERY_POWER_ON_LINE, 66000, 0, 66000, 60000),
       BatteryState::Full,
       {},
       {},
       110,
       1,
       100},
      {"worn", readings(pb::BATTERY_POWER_ON_LINE, 45000, 0, 45000, 60000), BatteryState::Full, {}, {}, 75, 0.75F, 100},
      {"design capacity 0", readings(0, 30000, 0, 60000, 0), BatteryState::Unknown, {}, {}, 0, 1, 50},
      {"charge above full is clamped",
       readings(pb::BATTERY_CHARGING, 70000, 5000),
       BatteryState::Charging,
       {},
       {},
       100,
       1,
       100},
  };
  for (const auto& c : cases) {
    auto info = battery_info_from(c.readings);
    ASSERT_TRUE(info) << c.name;
    EXPECT_EQ(info->state, c.state) << c.name;
    EXPECT_EQ(info->time_to_full, c.to_full) << c.name;
    EXPECT_EQ(info->time_to_empty, c.to_empty) << c.name;
    EXPECT_FLOAT_EQ(info->health_percentage, c.health_percentage) << c.name;
    EXPECT_FLOAT_EQ(info->state_of_health, c.state_of_health) << c.name;
    EXPECT_FLOAT_EQ(info->state_of_charge, c.state_of_charge) << c.name;
    EXPECT_GE(info->energy_rate, 0.0F) << c.name;
  }
}

TEST(BatteryDerived, UnknownCapacityOrVoltage) {
  auto r = readings(pb::BATTERY_DISCHARGING, pb::BATTERY_UNKNOWN_CAPACITY, -5000);
  EXPECT_EQ(battery_info_from(r), std::unexpected(std::string("Device capacity value is unknown")));
  r = readings(pb::BATTERY_DISCHARGING, 1000, -5000);
  r.status.voltage = pb::BATTERY_UNKNOWN_VOLTAGE;
  EXPECT_EQ(battery_info_from(r), std::unexpected(std::string("Device voltage value is unknown")));
}

TEST(BatteryDerived, ChemistryAndPowerState) {
  const std::vector<std::pair<std::string, BatteryTechnology>> chemistries{
      {"LION", BatteryTechnology::LithiumIon},
      {"lion", BatteryTechnology::LithiumIon},
      {"Li-I", BatteryTechnology::LithiumIon},
      {"PbAc", BatteryTechnology::LeadAcid},
      {"LIPO", BatteryTechnology::LithiumPolymer},
      {"NiMH", BatteryTechnology::NickelMetalHydride},
      {"NICD", BatteryTechnology::NickelCadmium},
      {"nizn", BatteryTechnology::NickelZinc},
      {"LiFe", BatteryTechnology::LithiumIronPhosphate},
      {"RAM", BatteryTechnology::Unknown},
      {"LiP", BatteryTechnology::Unknown},
      {"", BatteryTechnology::Unknown}};
  for (const auto& [text, technology] : chemistries) {
    std::array<char, 4> code{};
    std::copy(text.begin(), text.end(), code.begin());
    EXPECT_EQ(technology_of(code), technology) << text;
  }
  EXPECT_EQ(state_of(pb::BATTERY_CHARGING | pb::BATTERY_CRITICAL | pb::BATTERY_POWER_ON_LINE), BatteryState::Charging);
  EXPECT_EQ(state_of(pb::BATTERY_CRITICAL | pb::BATTERY_DISCHARGING), BatteryState::Empty);
  EXPECT_EQ(state_of(pb::BATTERY_DISCHARGING | pb::BATTERY_POWER_ON_LINE), BatteryState::Discharging);
  EXPECT_EQ(state_of(pb::BATTERY_POWER_ON_LINE), BatteryState::Full);
  EXPECT_EQ(state_of(0), BatteryState::Unknown);
}

std::string answer() {
  auto info = read_battery_info();
  if (!info) return "error: " + info.error().to_string();
  return battery_info_json(*info).dump();
}

const json kRelative = {
    {"information",
     {{"capabilities", 0xC0000000u}, {"chemistry", "LION"}, {"designed_capacity", 100}, {"full_charged_capacity", 95}}},
    {"status", {{"power_state", 2}, {"capacity", 50}, {"voltage", 11000}, {"rate", -10}}}};
const json kMain = {{"tag", 7},
                    {"information",
                     {{"capabilities", 0x80000000u},
                      {"chemistry", "LiPo"},
                      {"designed_capacity", 57000},
                      {"full_charged_capacity", 52440},
                      {"cycle_count", 143}}},
                    {"device_name", "DELL 7FHHV0A"},
                    {"manufacture_name", "SMP"},
                    {"serial_number", "2317"},
                    {"temperature", 3021},
                    {"status", {{"power_state", 2}, {"capacity", 38120}, {"voltage", 12087}, {"rate", -9842}}}};

TEST(BatteryProfile, FirstUsableBatteryIsAnsweredInSiUnits) {
  test::TestMachine machine;
  machine.write_file("battery.json", json{{"batteries", {kRelative, kMain}}}.dump());
  EXPECT_EQ(
      answer(),
      R"({"vendor":"SMP","model":"DELL 7FHHV0A","serial_number":"2317","state":"Discharging","technology":"LithiumPolymer",)"
      R"("energy_current":137232.0,"energy_full":188784.0,"energy_full_design":205200.0,"energy_rate":9.842,)"
      R"("state_of_charge":72.692604,"time_to_full":null,"time_to_empty":13943,"temperature":302.1,"voltage":12.087001,)"
      R"("cycle_count":143,"health_percentage":92.0,"state_of_health":0.92})");
}

TEST(BatteryProfile, MissingTextsTemperatureAndCyclesAreNull) {
  test::TestMachine machine;
  json plain = kMain;
  for (const char* key : {"device_name", "manufacture_name", "temperature"}) plain.erase(key);
  plain["serial_number"] = {{"error", 1}};
  plain["information"]["cycle_count"] = 0;
  plain["status"] = {{"power_state", 1}, {"capacity", 52440}, {"voltage", 12600}, {"rate", 0}};
  machine.write_file("battery.json", json{{"batteries", {plain}}}.dump());
  EXPECT_EQ(answer(),
            R"({"vendor":null,"model":null,"serial_number":null,"state":"Full","technology":"LithiumPolymer",)"
            R"("energy_current":188784.0,"energy_full":188784.0,"energy_full_design":205200.0,"energy_rate":0.0,)"
            R"("state_of_charge":100.0,"time_to_full":null,"time_to_empty":null,"temperature":null,"voltage":12.6,)"
            R"("cycle_count":null,"health_percentage":92.0,"state_of_health":0.92})");
}

TEST(BatteryProfile, ErrorTexts) {
  struct Case {
    std::string name;
    std::optional<json> file;
    std::string answer;
  };
  const auto with = [](const char* key, json value) {
    json b = kMain;
    b[key] = std::move(value);
    return json{{"batteries", {b}}};
  };
  const std::string not_found = "error: Resource not found: No battery found";
  const std::vector<Case> cases{
      {"no battery file", std::nullopt, not_found},
      {"no batteries", json{{"batteries", json::array()}}, not_found},
      {"only relative capacity", json{{"batteries", {kRelative}}}, not_found},
      {"empty slot", with("tag", 0), not_found},
      {"tag fails", with("tag", {{"error", 2}}), not_found},
      {"cannot open", json{{"batteries", {{{"open_error", 5}}, kMain}}}, not_found},
      {"enumeration fails", json{{"enumerate_error", 5}},
       "error: Failed to enumerate batteries: " + platform::sys_error(5).display()},
      {"unreadable file", std::nullopt, "error: Failed to enumerate batteries: " + platform::sys_error(13).display()},
      {"information fails", with("information", {{"error", 31}}),
       "error: Failed to read battery: " + platform::sys_error(31).display()},
      {"status fails", with("status", {{"error", 1167}}),
       "error: Failed to read battery: " + platform::sys_error(1167).display()},
      {"capacity unknown",
       with("status", {{"power_state", 2}, {"capacity", 0xFFFFFFFFu}, {"voltage", 12000}, {"rate", -1}}),
       "error: Failed to read battery: Device capacity value is unknown"},
      {"voltage unknown",
       with("status", {{"power_state", 2}, {"capacity", 1000}, {"voltage", 0xFFFFFFFFu}, {"rate", -1}}),
       "error: Failed to read battery: Device voltage value is unknown"},
  };
  for (const auto& c : cases) {
    test::TestMachine machine;
    machine.set_setting("system_root", "no-hardware");  // without a file, nothing under /sys either
    if (c.file) machine.write_file("battery.json", c.file->dump());
    if (c.name == "unreadable file") machine.write_file("battery.json", "{\"batteries\": [");
    EXPECT_EQ(answer(), c.answer) << c.name;
  }
}

// Without battery.json the batteries are the machine's: /sys/class/power_supply of a small tree.
TEST(BatteryFromMachine, PowerSupplyFilesInWindowsUnits) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;  // below sys/class/power_supply
    std::string answer;
  };
  const std::vector<Case> cases{
      {"charging on mains, charge counters and the design voltage",
       {{"AC/type", "Mains"},
        {"AC/online", "1"},
        {"BAT1/type", "Battery"},
        {"BAT1/status", "Charging"},
        {"BAT1/technology", "Li-ion"},
        {"BAT1/charge_full_design", "4000000"},
        {"BAT1/charge_full", "3800000"},
        {"BAT1/charge_now", "1900000"},
        {"BAT1/voltage_min_design", "11400000"},
        {"BAT1/voltage_now", "12000000"},
        {"BAT1/current_now", "1000000"},
        {"BAT1/temp", "300"}},
       R"({"vendor":null,"model":null,"serial_number":null,"state":"Charging","technology":"LithiumIon",)"
       R"("energy_current":77976.0,"energy_full":155952.0,"energy_full_design":164160.0,"energy_rate":12.000001,)"
       R"("state_of_charge":50.0,"time_to_full":6497,"time_to_empty":null,"temperature":303.2,"voltage":12.000001,)"
       R"("cycle_count":null,"health_percentage":95.0,"state_of_health":0.95})"},
      {"full on mains, energy counters",
       {{"BAT0/type", "Battery"},
        {"BAT0/status", "Full"},
        {"BAT0/energy_full_design", "50000000"},
        {"BAT0/energy_full", "45000000"},
        {"BAT0/energy_now", "45000000"},
        {"BAT0/voltage_now", "12600000"},
        {"BAT0/power_now", "0"}},
       R"({"vendor":null,"model":null,"serial_number":null,"state":"Full","technology":"Unknown",)"
       R"("energy_current":162000.0,"energy_full":162000.0,"energy_full_design":180000.0,"energy_rate":0.0,)"
       R"("state_of_charge":100.0,"time_to_full":null,"time_to_empty":null,"temperature":null,"voltage":12.6,)"
       R"("cycle_count":null,"health_percentage":90.0,"state_of_health":0.9})"},
      {"discharging without a rate",
       {{"BAT0/type", "Battery"},
        {"BAT0/status", "Discharging"},
        {"BAT0/energy_full_design", "50000000"},
        {"BAT0/energy_full", "50000000"},
        {"BAT0/energy_now", "25000000"},
        {"BAT0/voltage_now", "12000000"}},
       R"({"vendor":null,"model":null,"serial_number":null,"state":"Discharging","technology":"Unknown",)"
       R"("energy_current":90000.0,"energy_full":180000.0,"energy_full_design":180000.0,"energy_rate":0.0,)"
       R"("state_of_charge":50.0,"time_to_full":null,"time_to_empty":null,"temperature":null,"voltage":12.000001,)"
       R"("cycle_count":null,"health_percentage":100.0,"state_of_health":1.0})"},
      {"only a mouse's battery",
       {{"hid-mouse/type", "Battery"}, {"hid-mouse/scope", "Device"}, {"hid-mouse/capacity", "40"}},
       "error: Resource not found: No battery found"},
  };
  for (const auto& c : cases) {
    test::TestMachine machine;
    machine.set_setting("system_root", "tree");
    for (const auto& [file, content] : c.files)
      machine.write_file("tree/sys/class/power_supply/" + file, content + "\n");
    EXPECT_EQ(answer(), c.answer) << c.name;
  }
}

}  // namespace
}  // namespace mykestrix::hardware
