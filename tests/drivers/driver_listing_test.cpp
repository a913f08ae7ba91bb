// list_drivers through mykestrix-invoke, on a machine profile whose Win32_PnPSignedDriver
// rows are the test's own.
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/test_machine.h"
#include "tests/support/invoke_run.h"

namespace mykestrix::test {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

const json SCHEMA = {{"ClassGuid", "string"},     {"Description", "string"},  {"DeviceClass", "string"},
                     {"DeviceName", "string"},    {"DriverDate", "datetime"}, {"DriverProviderName", "string"},
                     {"DriverVersion", "string"}, {"InfName", "string"},      {"HardwareID", "string"},
                     {"DeviceID", "string"}};

void write_drivers(const TestMachine& machine, const json& instances) {
  machine.write_file("wmi/ROOT/CIMV2/Win32_PnPSignedDriver.json",
                     json{{"properties", SCHEMA}, {"instances", instances}}.dump());
}

ordered_json info(std::string name, std::string cls, std::string version, std::string date, std::string provider,
                  std::string inf, std::string hwid, std::string description) {
  ordered_json out = ordered_json::object();
  out["device_name"] = name;
  out["device_class"] = cls;
  out["driver_version"] = version;
  out["driver_date"] = date;
  out["driver_provider"] = provider;
  out["inf_name"] = inf;
  out["hardware_id"] = hwid;
  out["description"] = description;
  return out;
}

TEST(DriverListing, ListsOemPackagesOfOtherProvidersAndCountsEveryRow) {
  TestMachine machine("tester");
  machine.set_setting("live_classes", false);
  write_drivers(
      machine,
      json::array({
          {{"DeviceName", "Wi-Fi"},
           {"DeviceClass", "NET"},
           {"DriverVersion", "23.1"},
           {"DriverDate", "20210615000000.000000-000"},
           {"DriverProviderName", "Intel"},
           {"InfName", "OEM12.INF"},
           {"HardwareID", "PCI\\VEN_8086&DEV_2725"},
           {"Description", "AX210"}},
          {{"DriverProviderName", "MICROSOFT CORPORATION"}, {"InfName", "oem1.inf"}},
          {{"DriverProviderName", "Contoso (for Microsoft)"}, {"InfName", "oem2.inf"}},
          {{"InfName", "oem5.inf"}, {"DriverDate", "2023"}},
          {{"DriverProviderName", "Realtek"}, {"InfName", "machine.inf"}},
          {{"DriverProviderName", "Realtek"}},
          {{"DriverProviderName", "Realtek"}, {"InfName", "oem 1.inf"}},
          {{"DriverProviderName", "Realtek"}, {"InfName", "oem1.inf.bak"}},
          {{"DriverProviderName", ""},
           {"InfName", "oem_7.inf"},
           {"DriverDate", "20231399000000.000000-000"},
           {"DeviceName", ""}},
          {{"DriverProviderName", "Acme"}, {"InfName", "oem8.inf"}, {"DriverDate", ""}},
          {{"DriverProviderName", "Acme"}, {"InfName", "oem9.inf"}, {"DriverDate", "20230231000000.000000-000"}},
      }));
  auto run = invoke({{"list_drivers", "{}"}});
  ASSERT_EQ(run.answers.size(), 1u) << run.err;
  ordered_json expected = ordered_json::object();
  expected["success"] = true;
  expected["drivers"] = ordered_json::array({
      info("Wi-Fi", "NET", "23.1", "2021-06-15", "Intel", "OEM12.INF", "PCI\\VEN_8086&DEV_2725", "AX210"),
      info("Unknown", "Unknown", "Unknown", "2023", "Unknown", "oem5.inf", "Unknown", "Unknown"),
      info("", "Unknown", "Unknown", "20231399000000.000000-000", "", "oem_7.inf", "Unknown", "Unknown"),
      info("Unknown", "Unknown", "Unknown", "", "Acme", "oem8.inf", "Unknown", "Unknown"),
      info("Unknown", "Unknown", "Unknown", "2023-02-31", "Acme", "oem9.inf", "Unknown", "Unknown"),
  });
  expected["total_count"] = 11;
  expected["microsoft_count"] = 2;
  expected["third_party_count"] = 9;
  EXPECT_EQ(run.answers[0], json({{"ok", json::parse(expected.dump())}}));
}

TEST(DriverListing, EachFailingStepEndsWithItsText) {
  struct Case {
    std::string name;
    json failures;
    std::string prefix;
  };
  const std::vector<Case> cases = {
      {"COM", {{"com", {{"hresult", "0x80004005"}}}}, "Failed to initialize COM library: "},
      {"connection",
       {{"connect", {{"ROOT\\CIMV2", {{"hresult", "0x8004100E"}}}}}},
       "Failed to create WMI connection: "},
      {"query", {{"query", {{"Win32_PnPSignedDriver", {{"hresult", "0x80041010"}}}}}}, "Failed to query drivers: "},
      {"second row",
       {{"enumerate", {{"Win32_PnPSignedDriver", {{"after", 1}, {"hresult", "0x80041001"}}}}}},
       "Failed to query drivers: "},
  };
  for (const Case& c : cases) {
    TestMachine machine("tester");
    machine.set_setting("live_classes", false);
    write_drivers(machine, json::array({{{"InfName", "oem1.inf"}}, {{"InfName", "oem2.inf"}}}));
    machine.write_file("wmi/failures.json", c.failures.dump());
    auto run = invoke({{"list_drivers", "{}"}});
    ASSERT_EQ(run.answers.size(), 1u) << c.name << run.err;
    const std::string text = run.answers[0].value("err", "");
    EXPECT_TRUE(text.starts_with(c.prefix)) << c.name << ": " << run.answers[0];
  }
  TestMachine machine("tester");
  machine.set_setting("live_classes", false);
  write_drivers(machine, json::array({{{"InfName", 12}}}));
  auto run = invoke({{"list_drivers", "{}"}});
  ASSERT_EQ(run.answers.size(), 1u) << run.err;
  EXPECT_TRUE(run.answers[0].value("err", "").starts_with("Failed to query drivers: ")) << "a row that is not text";
  write_drivers(machine, json::array());
  run = invoke({{"list_drivers", "{}"}});
  EXPECT_EQ(run.answers[0], json({{"ok", json::parse(R"({"success":true,"drivers":[],"total_count":0,
                                                          "microsoft_count":0,"third_party_count":0})")}}));
}

// The devices below `root` that a driver is bound to, counted from the tree itself: PCI devices
// with a driver link, USB devices (not interfaces) whose first interface or own entry has one.
int bound_devices(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::error_code ec;
  int count = 0;
  for (const auto& d : fs::directory_iterator(root / "sys/bus/pci/devices", ec)) {
    if (fs::exists(d.path() / "vendor") && fs::exists(d.path() / "device") && fs::is_symlink(d.path() / "driver"))
      ++count;
  }
  for (const auto& d : fs::directory_iterator(root / "sys/bus/usb/devices", ec)) {
    const std::string name = d.path().filename().string();
    if (name.find(':') != std::string::npos || !fs::exists(d.path() / "idVendor") ||
        !fs::exists(d.path() / "idProduct"))
      continue;
    if (fs::is_symlink(d.path() / (name + ":1.0") / "driver") || fs::is_symlink(d.path() / "driver")) ++count;
  }
  return count;
}

// Without a profile file for the class, the rows come from the machine's devices: the query
// must find every property it names there, on this machine and on a recorded one.
TEST(DriverListing, TheMachinesOwnDevicesAreListedAndBackedUp) {
  struct Case {
    const char* label;
    std::filesystem::path root;  // empty: this machine's own
  };
  const Case cases[] = {{"this machine", {}}, {"recorded desktop", MK_MACHINE_TREES "/desktop"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestMachine machine("tester");
    if (!c.root.empty()) machine.set_setting("system_root", c.root.string());
    const int rows = bound_devices(c.root.empty() ? std::filesystem::path("/") : c.root);
    TempDir target("mk-backup");
    const std::string backup = (target.path() / "drivers").string();
    auto run = invoke({{"list_drivers", "{}"}, {"backup_drivers", json{{"directoryPath", backup}}.dump()}});
    ASSERT_EQ(run.answers.size(), 2u) << run.err;
    // The kernel's drivers are no driver-store packages (no oemN.inf): counted, never listed.
    EXPECT_EQ(run.answers[0], json({{"ok",
                                     {{"success", true},
                                      {"drivers", json::array()},
                                      {"total_count", rows},
                                      {"microsoft_count", 0},
                                      {"third_party_count", rows}}}}));
    EXPECT_EQ(run.answers[1], json({{"ok",
                                     {{"success", true},
                                      {"message", "No third-party drivers found to backup"},
                                      {"backup_path", backup},
                                      {"backed_up_count", 0},
                                      {"failed_count", 0},
                                      {"drivers", json::array()}}}}));
  }
  EXPECT_GT(bound_devices(MK_MACHINE_TREES "/desktop"), 0) << "the recorded tree lost its devices";
}

}  // namespace
}  // namespace mykestrix::test
