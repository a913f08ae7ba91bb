#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "wmi/wmi_info.h"
#include "wmi_profile.h"

namespace mykestrix::wmi {
namespace {

using nlohmann::json;
using testing::LogCapture;
using testing::WmiMachine;

void write_laptop(const WmiMachine& w) {
  const std::string ns = "ROOT\\CIMV2";
  w.write_class(ns, "Win32_ComputerSystem",
                {{"Manufacturer", "string"},
                 {"Model", "string"},
                 {"Name", "string"},
                 {"SystemType", "string"},
                 {"TotalPhysicalMemory", "uint64"},
                 {"UserName", "string"},
                 {"SystemSKUNumber", "string"}},
                {{{"Manufacturer", "Kestrix"},
                  {"Model", "K14"},
                  {"Name", "DESK"},
                  {"SystemType", "x64-based PC"},
                  {"TotalPhysicalMemory", 17014374400},
                  {"UserName", "DESK\\tester"},
                  {"SystemSKUNumber", "K14-2025"}}});
  w.write_class(ns, "Win32_Processor",
                {{"Name", "string"},
                 {"NumberOfCores", "uint32"},
                 {"NumberOfLogicalProcessors", "uint32"},
                 {"MaxClockSpeed", "uint32"},
                 {"LoadPercentage", "uint16"},
                 {"SocketDesignation", "string"}},
                {{{"Name", "First"}, {"NumberOfCores", 8}, {"NumberOfLogicalProcessors", 16}, {"MaxClockSpeed", 3200}},
                 {{"Name", "Second"}, {"NumberOfCores", 2}}});
  w.write_class(
      ns, "Win32_VideoController",
      {{"Name", "string"}, {"AdapterRAM", "uint32"}, {"DriverVersion", "string"}, {"VideoProcessor", "string"}},
      json::array());
  w.write_class(ns, "Win32_BIOS",
                {{"Manufacturer", "string"},
                 {"SerialNumber", "string"},
                 {"Version", "string"},
                 {"Name", "string"},
                 {"ReleaseDate", "datetime"}},
                {{{"Manufacturer", "Kestrix"}, {"ReleaseDate", "20250101000000.000000+000"}}});
  w.write_class(ns, "Win32_DiskDrive",
                {{"Index", "uint32"},
                 {"Model", "string"},
                 {"Size", "uint64"},
                 {"InterfaceType", "string"},
                 {"MediaType", "string"},
                 {"FirmwareRevision", "string"}},
                {{{"Index", 0}, {"Model", "KXG80 NVMe 1TB"}, {"Size", nullptr}, {"InterfaceType", "SCSI"}}});
  w.write_class(ns, "Win32_PhysicalMemory",
                {{"Capacity", "uint64"},
                 {"Speed", "uint32"},
                 {"DeviceLocator", "string"},
                 {"ConfiguredClockSpeed", "uint32"},
                 {"Manufacturer", "string"},
                 {"PartNumber", "string"},
                 {"SMBIOSMemoryType", "uint16"}},
                {{{"Capacity", 8589934592}, {"Speed", 5600}, {"SMBIOSMemoryType", 34}},
                 {{"Capacity", 8589934592}, {"Speed", "fast"}}});
}

TEST(WmiHardwareInventory, ReadsTheSevenClassesAndEmptiesOnlyWhatFails) {
  WmiMachine w;
  write_laptop(w);  // no Win32_OperatingSystem class; one memory row is unreadable
  LogCapture log;
  ASSERT_TRUE(log.ready());
  auto inventory = query_wmi_hardware_inventory();
  ASSERT_TRUE(inventory.has_value()) << inventory.error().to_string();
  const json doc = json::parse(write_wmi_hardware_inventory(*inventory));
  std::vector<std::string> keys;
  const auto ordered = nlohmann::ordered_json::parse(write_wmi_hardware_inventory(*inventory));
  for (const auto& [k, v] : ordered.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"system", "os", "cpu", "gpu", "bios", "disks", "memory"}));
  EXPECT_EQ(doc["system"]["TotalPhysicalMemory"], 17014374400u);
  EXPECT_EQ(doc["os"], json({{"Caption", nullptr},
                             {"Version", nullptr},
                             {"BuildNumber", nullptr},
                             {"OSArchitecture", nullptr},
                             {"TotalVisibleMemorySize", nullptr},
                             {"FreePhysicalMemory", nullptr},
                             {"RegisteredUser", nullptr}}));
  EXPECT_EQ(doc["cpu"]["Name"], "First");
  EXPECT_EQ(doc["cpu"]["LoadPercentage"], nullptr);
  EXPECT_EQ(doc["gpu"], json::array());
  EXPECT_EQ(doc["bios"]["ReleaseDate"], "20250101000000.000000+000");
  EXPECT_EQ(doc["disks"][0]["Size"], nullptr);
  EXPECT_EQ(doc["disks"][0]["Model"], "KXG80 NVMe 1TB");
  EXPECT_EQ(doc["memory"], json::array());

  const auto lines = log.lines();
  const auto count = [&](std::string_view needle) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.find(needle) != std::string::npos; });
  };
  EXPECT_EQ(count("[mykestrix_lib::wmi::wmi_info][WARN] WMI query failed for Win32_PhysicalMemory: "), 1);
  EXPECT_EQ(count("WMI query failed for Win32_OperatingSystem: Invalid class (HRESULT 0x80041010)"), 1);
  EXPECT_EQ(count("WMI query failed for Win32_VideoController"), 0);
}

TEST(WmiHardwareInventory, ComAndConnectionFailuresNameTheirStep) {
  WmiMachine w;
  write_laptop(w);
  w.write_failures({{"connect", {{"ROOT\\CIMV2", {{"hresult", "0x80041003"}}}}}});
  EXPECT_EQ(query_wmi_hardware_inventory().error().to_string(),
            "Failed to initialize WMI connection: Access denied (HRESULT 0x80041003)");
  w.write_failures({{"com", {{"hresult", "0x80004005"}}}});
  EXPECT_EQ(query_wmi_hardware_inventory().error().to_string(),
            "Failed to initialize COM library: Unspecified error (HRESULT 0x80004005)");
}

}  // namespace
}  // namespace mykestrix::wmi
