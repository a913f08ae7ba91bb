#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "wmi/wmi_info.h"
#include "wmi_profile.h"

namespace mykestrix::wmi {
namespace {

using nlohmann::json;
using testing::LogCapture;
using testing::WmiMachine;

const char* STORAGE = "ROOT\\Microsoft\\Windows\\Storage";
const json PHYSICAL_SCHEMA = {
    {"DeviceId", "string"},        {"FriendlyName", "string"}, {"Model", "string"},
    {"FirmwareVersion", "string"}, {"Size", "uint64"},         {"BusType", "uint16"},
    {"MediaType", "uint16"},       {"HealthStatus", "uint16"}, {"OperationalStatus", "uint16[]"}};
const json DISK_SCHEMA = {{"Number", "uint32"}, {"FriendlyName", "string"}, {"Model", "string"}};
const json DRIVE_SCHEMA = {{"Index", "uint32"},         {"Model", "string"},     {"Size", "uint64"},
                           {"InterfaceType", "string"}, {"MediaType", "string"}, {"FirmwareRevision", "string"}};

json disks(const WmiMachine&) {
  auto result = query_storage_inventory();
  EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().to_string());
  return result ? json::parse(write_storage_info(*result))["disks"] : json();
}

TEST(StorageInventory, ConvertsPhysicalDiskRows) {
  WmiMachine w;
  w.write_class(
      STORAGE, "MSFT_PhysicalDisk", PHYSICAL_SCHEMA,
      {{{"DeviceId", " 1 "},
        {"Model", "  "},
        {"FriendlyName", "  KIOXIA XG8  "},
        {"Size", 1024209543168},
        {"BusType", 17},
        {"MediaType", 4},
        {"HealthStatus", 0},
        {"OperationalStatus", {2, 53264}},
        {"FirmwareVersion", "1.0 "}},
       {{"DeviceId", "+3"}, {"BusType", 11}, {"MediaType", 0}, {"HealthStatus", 5}, {"OperationalStatus", {2, 2}}},
       {{"DeviceId", "-1"}, {"BusType", 20}, {"OperationalStatus", {0, 3}}},
       {{"DeviceId", "4294967296"}, {"BusType", 0}, {"OperationalStatus", json::array()}, {"HealthStatus", 2}},
       {{"DeviceId", "1a"}, {"MediaType", 3}, {"OperationalStatus", {0}}}});
  w.write_class(STORAGE, "MSFT_Disk", DISK_SCHEMA, json::array());
  const json d = disks(w);
  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(d[0], json({{"device_id", 1},
                        {"operational_status", "OK, Online"},
                        {"health_status", "Healthy"},
                        {"model", "KIOXIA XG8"},
                        {"firmware_version", "1.0"},
                        {"bus_type", "NVMe"},
                        {"media_type", "SSD"},
                        {"size", 1024209543168}}));
  EXPECT_EQ(d[1]["device_id"], 3);
  EXPECT_EQ(d[1]["operational_status"], "OK, OK");
  EXPECT_EQ(d[1]["health_status"], "Unknown");
  EXPECT_EQ(d[1]["bus_type"], "SATA");
  EXPECT_EQ(d[1]["media_type"], "Unspecified");
  EXPECT_EQ(d[1]["model"], "Unknown");
  EXPECT_EQ(d[1]["size"], 0);
  EXPECT_EQ(d[2]["device_id"], nullptr);
  EXPECT_EQ(d[2]["operational_status"], "Degraded");
  EXPECT_EQ(d[2]["bus_type"], "Unknown");
  EXPECT_EQ(d[2]["media_type"], "Unknown");
  EXPECT_EQ(d[3]["device_id"], nullptr);
  EXPECT_EQ(d[3]["operational_status"], "Unknown");
  EXPECT_EQ(d[3]["health_status"], "Unhealthy");
  EXPECT_EQ(d[4]["device_id"], nullptr);
  EXPECT_EQ(d[4]["operational_status"], "Unknown");
  EXPECT_EQ(d[4]["media_type"], "HDD");
}

TEST(StorageInventory, NumbersDisksFromMsftDisk) {
  struct Case {
    json disk_rows;
    json expected_ids;
  };
  const json two_unnumbered = {{{"Model", "Alpha SSD"}}, {{"Model", "Beta"}}};
  const Case cases[] = {
      // a single numbered row gives its number to every unnumbered disk
      {{{{"Number", 7}, {"FriendlyName", "Other"}}}, {7, 7}},
      // two rows, no match: nothing
      {{{{"Number", 1}, {"FriendlyName", "x"}}, {{"Number", 2}, {"FriendlyName", "y"}}}, {nullptr, nullptr}},
      // matching ignores case and surrounding white space; the Model is the fallback name
      {{{{"Number", 4}, {"FriendlyName", "  ALPHA ssd\u00a0"}}, {{"Number", 5}, {"Model", "beta"}}}, {4, 5}},
      // rows without a number give no entry
      {{{{"FriendlyName", "Alpha SSD"}}, {{"Number", 9}, {"FriendlyName", "zzz"}}}, {9, 9}},
  };
  for (const Case& c : cases) {
    WmiMachine w;
    w.write_class(STORAGE, "MSFT_PhysicalDisk", PHYSICAL_SCHEMA, two_unnumbered);
    w.write_class(STORAGE, "MSFT_Disk", DISK_SCHEMA, c.disk_rows);
    const json d = disks(w);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0]["device_id"], c.expected_ids[0]) << c.disk_rows;
    EXPECT_EQ(d[1]["device_id"], c.expected_ids[1]) << c.disk_rows;
  }
}

TEST(StorageInventory, MsftDiskFailureIsOnlyDebugAndNeverFallsBack) {
  WmiMachine w;
  w.write_class(STORAGE, "MSFT_PhysicalDisk", PHYSICAL_SCHEMA, {{{"DeviceId", "0"}, {"Model", "Disk A"}}});
  LogCapture log;
  ASSERT_TRUE(log.ready());
  const json d = disks(w);  // no MSFT_Disk class at all
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0]["model"], "Disk A");
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("[DEBUG] MSFT_Disk unavailable, skipping disk numbering: Invalid class"), std::string::npos);
}

TEST(StorageInventory, FallsBackToWin32DiskDrive) {
  struct Case {
    const char* why;
    json failures;
    bool write_physical;
    const char* warning;
  };
  const Case cases[] = {
      {"empty namespace", json::object(), true, "MSFT_PhysicalDisk returned no rows"},
      {"namespace fails",
       {{"connect", {{STORAGE, {{"hresult", "0x8004100E"}}}}}},
       true,
       "Storage namespace unavailable: Failed to initialize WMI connection: Invalid namespace (HRESULT 0x8004100E)"},
      {"query fails",
       {{"query", {{"MSFT_PhysicalDisk", {{"hresult", "0x80041001"}}}}}},
       true,
       "Failed to query MSFT_PhysicalDisk: Generic failure (HRESULT 0x80041001)"},
  };
  for (const Case& c : cases) {
    WmiMachine w;
    if (c.write_physical) w.write_class(STORAGE, "MSFT_PhysicalDisk", PHYSICAL_SCHEMA, json::array());
    w.write_class("ROOT\\CIMV2", "Win32_DiskDrive", DRIVE_SCHEMA,
                  {{{"Index", 0}, {"Model", " ST1000 "}, {"Size", 1000204886016}, {"InterfaceType", "IDE"}},
                   {{"Index", nullptr}}});
    w.write_failures(c.failures);
    LogCapture log;
    ASSERT_TRUE(log.ready());
    const json d = disks(w);
    ASSERT_EQ(d.size(), 2u) << c.why;
    EXPECT_EQ(d[0], json({{"device_id", 0},
                          {"operational_status", "OK"},
                          {"health_status", "Healthy"},
                          {"model", "ST1000"},
                          {"firmware_version", "Unknown"},
                          {"bus_type", "IDE"},
                          {"media_type", "Unknown"},
                          {"size", 1000204886016}}))
        << c.why;
    EXPECT_EQ(d[1]["device_id"], nullptr);
    // The warning, then the fallback's note (an empty namespace still tries the numbering first).
    const auto lines = log.lines();
    ASSERT_GE(lines.size(), 2u) << c.why;
    const std::string& warning = lines[lines.size() - 2];
    EXPECT_NE(warning.find(std::string("[WARN] ") + c.warning), std::string::npos) << warning;
    EXPECT_NE(lines.back().find("[INFO] Falling back to Win32_DiskDrive for storage information"), std::string::npos);
  }
}

TEST(StorageInventory, FallbackFailures) {
  WmiMachine w;
  w.write_failures({{"com", {{"hresult", "0x80004005"}}}});
  EXPECT_EQ(query_storage_inventory().error().to_string(),
            "Failed to initialize COM library: Unspecified error (HRESULT 0x80004005)");
  // A failing disk-drive query is a success with no disks.
  WmiMachine empty;
  empty.write_class("ROOT\\CIMV2", "Win32_Other", {{"Name", "string"}}, json::array());
  auto result = query_storage_inventory();
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->empty());
}

TEST(DiskNames, PickAndMatchKey) {
  EXPECT_EQ(pick_disk_name(std::string("  "), std::string(" B ")), "B");
  EXPECT_EQ(pick_disk_name(std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(disk_match_key("\u2003Samsung SSD\u00a0"), "samsung ssd");
}

}  // namespace
}  // namespace mykestrix::wmi
