// backup_drivers through mykestrix-invoke: rows from the profile's Win32_PnPSignedDriver,
// pnputil as the recording fake that copies a test-made export into the folder it is given.
#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_machine.h"
#include "tests/support/invoke_run.h"

namespace mykestrix::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const json SCHEMA = {{"ClassGuid", "string"},     {"Description", "string"},  {"DeviceClass", "string"},
                     {"DeviceName", "string"},    {"DriverDate", "datetime"}, {"DriverProviderName", "string"},
                     {"DriverVersion", "string"}, {"InfName", "string"},      {"HardwareID", "string"},
                     {"DeviceID", "string"}};

const std::string NET_INF =
    "[Version]\r\nSignature=\"$WINDOWS NT$\"\r\nClass=Net\r\nProvider=%Intel%\r\nDriverVer = 06/15/2021 , 23.1.0.3\r\n"
    "[Manufacturer]\r\n%Intel% = Intel, NTamd64, NTarm64\r\n"
    "[Intel.NTamd64]\r\n%Dev% = Install, PCI\\VEN_8086&DEV_2725\r\n"
    "[Intel.NTarm64]\r\n%Dev% = Install, PCI\\VEN_8086&DEV_2725\r\n"
    "[Strings]\r\nIntel = \"Intel Corporation\"\r\nDev = \"Intel(R) Wi-Fi 6E AX210 160MHz\"\r\n";

const std::string PLAIN_INF =
    "[Version]\nClass = \"Monitor\"\nProvider = Acme\nDriverVer = 01/02/2020\n; a comment = x\n"
    "[Manufacturer]\nAcme = Models\n[Models]\nGeneric = Inst, GENERIC_MONITOR\n"
    "Acme \"Pro\", 27 = Inst, USB\\VID_1234&PID_0001\n";

std::string utf16le_with_mark(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

json row(const std::string& cls, const std::string& inf, json extra = json::object()) {
  json r = {{"DeviceClass", cls}, {"InfName", inf}, {"DriverProviderName", "Acme"}};
  r.update(extra);
  return r;
}

TEST(DriverBackup, ExportsEachPackageIntoItsClassFolderAndWritesTheIndex) {
  TestMachine machine("tester");
  machine.set_setting("live_classes", false);
  TempDir exports("mk-exports");
  fs::create_directories(exports.path() / "net");
  fs::create_directories(exports.path() / "plain");
  std::ofstream(exports.path() / "net" / "netwlan.inf", std::ios::binary) << utf16le_with_mark(NET_INF);
  std::ofstream(exports.path() / "net" / "netwlan.cat") << "catalogue";
  std::ofstream(exports.path() / "plain" / "plain.inf", std::ios::binary) << PLAIN_INF;
  machine.install_tool("pnputil.exe");
  machine.script_tool(
      "pnputil.exe",
      {{"answers",
        {{{"match", " oem12.inf "}, {"copy_dir", {{"from", (exports.path() / "net").string()}, {"to_arg", 3}}}},
         {{"match", " oem3.inf "}, {"copy_dir", {{"from", (exports.path() / "plain").string()}, {"to_arg", 3}}}},
         {{"match", " oem4.inf "}, {"stderr", "Failed to export"}, {"exit_code", 5}}}}});
  const json intel = {{"DriverProviderName", "Intel"}, {"DeviceName", "Wi-Fi 6E: AX210/x"}, {"DriverVersion", "23.1"}};
  json second = intel;
  second["DeviceName"] = "Bluetooth";
  machine.write_file("wmi/ROOT/CIMV2/Win32_PnPSignedDriver.json",
                     json{{"properties", SCHEMA},
                          {"instances",
                           {row("NET", "oem12.inf", intel), row("Display", "oem4.inf"), row("NET", "OEM12.INF", second),
                            row("..", "oem3.inf"), row("System", "oem5.inf", {{"DriverProviderName", "Microsoft"}}),
                            row("System", "machine.inf")}}}
                         .dump());
  TempDir target("mk-backup");
  const fs::path backup = target.path() / "Backups" / "2026";
  auto run = invoke({{"backup_drivers", json{{"directoryPath", backup.string()}}.dump()}});
  ASSERT_EQ(run.answers.size(), 1u) << run.err;
  const json answer = run.answers[0].value("ok", json());
  ASSERT_TRUE(answer.is_object()) << run.answers[0];
  EXPECT_EQ(answer["success"], true);
  EXPECT_EQ(answer["message"], "Backup completed. 2 driver packages exported, 1 failed.");
  EXPECT_EQ(answer["backup_path"], backup.string());
  EXPECT_EQ(answer["backed_up_count"], 2);
  EXPECT_EQ(answer["failed_count"], 1);
  std::vector<std::string> names;
  for (const json& d : answer["drivers"]) names.push_back(d["device_name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Unknown", "Wi-Fi 6E: AX210/x", "Bluetooth"}));

  const fs::path net = backup / "NET" / "Wi-Fi 6E_ AX210_x_23.1 Package";
  EXPECT_EQ(read_file(net / "netwlan.cat"), "catalogue");
  EXPECT_TRUE(fs::exists(backup / "__" / "Unknown_Device_Unknown_Version Package" / "plain.inf"))
      << "a class of dots stays inside the backup folder";
  EXPECT_TRUE(fs::is_directory(backup / "Display" / "Unknown_Device_Unknown_Version Package"));
  EXPECT_EQ(read_file(backup / "all_drivers.csv"), read_file(fs::path(MK_DRIVER_FIXTURES) / "all_drivers.csv"));

  const auto calls = machine.tool_calls("pnputil.exe");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2]["argv"], json({calls[2]["argv"][0], "/export-driver", "oem12.inf", net.string()}));
  EXPECT_EQ(calls[2]["creation_flags"], "0x00000000");
}

TEST(DriverBackup, NoThirdPartyPackagesIsANoticeAndWritesNothing) {
  TestMachine machine("tester");
  machine.set_setting("live_classes", false);
  machine.write_file(
      "wmi/ROOT/CIMV2/Win32_PnPSignedDriver.json",
      json{{"properties", SCHEMA},
           {"instances",
            {row("System", "oem1.inf", {{"DriverProviderName", "Microsoft"}}), row("Net", "netrtwlane.inf")}}}
          .dump());
  TempDir target("mk-backup");
  const fs::path backup = target.path() / "new";
  auto run = invoke({{"backup_drivers", json{{"directoryPath", backup.string()}}.dump()}});
  ASSERT_EQ(run.answers.size(), 1u) << run.err;
  EXPECT_EQ(run.answers[0], json({{"ok",
                                   {{"success", true},
                                    {"message", "No third-party drivers found to backup"},
                                    {"backup_path", backup.string()},
                                    {"backed_up_count", 0},
                                    {"failed_count", 0},
                                    {"drivers", json::array()}}}}));
  EXPECT_TRUE(fs::is_directory(backup));
  EXPECT_TRUE(fs::is_empty(backup));
}

}  // namespace
}  // namespace mykestrix::test
