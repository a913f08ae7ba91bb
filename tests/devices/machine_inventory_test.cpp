// The inventories on made-up machines (recorded /proc and /sys trees in tests/machines/) and
// on this machine's own, through the real application on the headless host
// (mykestrix-invoke), beside the sensor report of the hardware-monitor stand-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "hwmon_variants.h"
#include "platform/machine.h"
#include "platform/process.h"
#include "tests/hwmon/library_session.h"
#include "tests/support/invoke_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_machine.h"

namespace mykestrix::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kTrees = MYKESTRIX_MACHINE_TREES;
const fs::path kEarlierLaptopCopies = MYKESTRIX_EARLIER_LAPTOP_COPIES;

// One run of mykestrix-invoke on the current profile: the answer of each command, in order.
std::vector<json> answers(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"--timeout", "30000"};  // each command answers within 30 s or fails
  all.insert(all.end(), args.begin(), args.end());
  return run_invoke({.args = std::move(all)}).answers;
}

const std::vector<std::string> kInventories = {"get_wmic_info",    "{}", "get_storage_info", "{}",
                                               "get_hardware_ids", "{}", "get_battery_info", "{}"};

// The stand-in's sensor report on the current profile's hwmon settings.
json sensor_report() {
  LoadedLibrary lib(kHwmonLibraryFile);
  EXPECT_TRUE(lib.loaded()) << lib.error();
  if (!lib.loaded()) return json::array();
  void* monitor = lib.create();
  EXPECT_NE(monitor, nullptr);
  if (!monitor) return json::array();
  const json report = json::parse(lib.report(monitor), nullptr, false);
  lib.destroy(monitor);
  return report.is_array() ? report : json::array();
}

std::vector<const json*> nodes_of(const json& report, int type) {
  std::vector<const json*> out;
  for (const auto& node : report) {
    if (node["HardwareType"] == type) out.push_back(&node);
  }
  return out;
}

const json* sensor(const json& node, std::string_view name) {
  for (const auto& s : node["Sensors"]) {
    if (s["Name"] == name) return &s;
  }
  return nullptr;
}

// df's Use% of the file system holding `path` (a real df, as a user would check).
double df_used_percent(const fs::path& path) {
  platform::ProcessOptions o;
  o.program = "timeout";
  o.args = {"20", "df", "-P", path.string()};
  auto r = platform::run_process(o);
  if (!r) return -1;
  std::istringstream lines(r->stdout_text);
  std::string header, line;
  std::getline(lines, header);
  std::getline(lines, line);
  std::istringstream words(line);
  std::string source, blocks, used, available, percent;
  words >> source >> blocks >> used >> available >> percent;
  return percent.empty() ? -1 : std::stod(percent);
}

struct Expect {
  std::string pointer;  // into [wmic, storage, hardware ids, battery]
  json value;
};

struct TreeCase {
  std::string name;
  std::string tree;
  std::vector<Expect> expect;
};

TEST(MachineInventory, RecordedMachinesAnswerFromTheirTrees) {
  const std::vector<TreeCase> cases = {
      {"desktop with two disks and a discrete GPU",
       "desktop",
       {
           {"/0/ok/cpu/Name", "AMD Ryzen 9 7950X 16-Core Processor"},
           {"/0/ok/cpu/NumberOfCores", 2},
           {"/0/ok/cpu/NumberOfLogicalProcessors", 4},
           {"/0/ok/cpu/MaxClockSpeed", 5881},
           {"/0/ok/system/Manufacturer", "Micro-Star International Co., Ltd."},
           {"/0/ok/system/Model", "MS-7E12"},
           {"/0/ok/system/TotalPhysicalMemory", 67108864000},
           {"/0/ok/bios/ReleaseDate", "20240315000000.000000+000"},
           {"/0/ok/bios/SerialNumber", "DT123456"},
           {"/0/ok/gpu",
            json::parse(R"([{"AdapterRAM":null,"DriverVersion":"550.54.14","Name":"AD102 [GeForce RTX 4090]",)"
                        R"("VideoProcessor":"AD102 [GeForce RTX 4090]"}])")},
           {"/0/ok/disks/0/Model", "Samsung SSD 990 PRO 2TB"},
           {"/0/ok/disks/1/InterfaceType", "IDE"},
           {"/0/ok/disks/2", nullptr},  // the loop device is no disk
           {"/1/ok/disks",
            json::parse(R"([{"bus_type":"NVMe","device_id":0,"firmware_version":"4B2QJXD7","health_status":"Unknown",)"
                        R"("media_type":"SSD","model":"Samsung SSD 990 PRO 2TB","operational_status":"OK",)"
                        R"("size":2000398934016},)"
                        R"({"bus_type":"SATA","device_id":1,"firmware_version":"0001","health_status":"Unknown",)"
                        R"("media_type":"HDD","model":"ST2000DM008-2FR102","operational_status":"OK",)"
                        R"("size":2000398934016}])")},
           {"/2/ok/1/Name", "AD102 [GeForce RTX 4090]"},
           {"/2/ok/1/HardwareID",
            {"PCI\\VEN_10DE&DEV_2684&SUBSYS_88E21043&REV_A1", "PCI\\VEN_10DE&DEV_2684&SUBSYS_88E21043",
             "PCI\\VEN_10DE&DEV_2684&CC_030000", "PCI\\VEN_10DE&DEV_2684&CC_0300"}},
           {"/2/ok/1/DriverVersion", "550.54.14"},
           {"/2/ok/0/Name", "Advanced Micro Devices, Inc. Storage Controller"},  // not in the ID list
           {"/2/ok/4/Name", "Realtek Network Controller"},
           {"/2/ok/4/ConfigManagerErrorCode", 28},  // no driver took it
           {"/2/ok/4/DriverVersion", nullptr},
           {"/2/ok/5/HardwareID", {"USB\\VID_046D&PID_C52B&REV_1211", "USB\\VID_046D&PID_C52B"}},
           {"/2/ok/5/Name", "USB Receiver"},
           {"/3/err", "Resource not found: No battery found"},
       }},
      {"laptop with a battery",
       "laptop",
       {
           {"/0/ok/cpu/Name", "12th Gen Intel(R) Core(TM) i7-1260P"},
           {"/0/ok/cpu/MaxClockSpeed", 2100},  // no cpufreq: the clock /proc/cpuinfo gives
           {"/0/ok/system/SystemSKUNumber", "0AF3"},
           {"/0/ok/bios/SerialNumber", nullptr},  // DMI's serial needs root
           {"/0/ok/memory/1/DeviceLocator", "DIMM_A1"},
           {"/0/ok/memory/1/Capacity", 8589934592},
           {"/0/ok/memory/1/SMBIOSMemoryType", 34},
           {"/0/ok/gpu/0/Name", "Intel Corporation Display Adapter"},
           {"/1/ok/disks/0/model", "KXG8AZNV1T02 NVMe KIOXIA 1024GB"},
           {"/2/ok/1/HardwareID/1", "USB\\VID_8087&PID_0033"},
           {"/3/ok/model", "DELL 5YRYV71"},  // the mouse's battery is not the machine's
           {"/3/ok/vendor", "SMP"},
           {"/3/ok/state", "Discharging"},
           {"/3/ok/technology", "LithiumPolymer"},
           {"/3/ok/energy_full_design", 183600.0},
           {"/3/ok/energy_rate", 9.0},
           {"/3/ok/time_to_empty", 12000},
           {"/3/ok/cycle_count", 87},
       }},
      {"virtual machine without readable DMI",
       "virtual",
       {
           {"/0/ok/cpu/Name", "AMD EPYC"},
           {"/0/ok/cpu/MaxClockSpeed", nullptr},
           {"/0/ok/bios",
            json::parse(R"({"Manufacturer":null,"Name":null,"ReleaseDate":null,"SerialNumber":null,"Version":null})")},
           {"/0/ok/system/Manufacturer", nullptr},
           {"/0/ok/system/Model", nullptr},
           {"/0/ok/gpu", json::array()},
           {"/0/ok/memory", json::array()},
           {"/0/ok/disks/0/Model", "Generic Disk vda"},
           {"/0/ok/disks/1", nullptr},  // zram is no disk
           {"/1/ok/disks/0/bus_type", "SCSI"},
           {"/2/ok/0/Status", "Error"},
           {"/2/ok/1/Name", "Virtio block device"},
           {"/2/ok/1/DriverVersion", "1"},
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestMachine machine;
    machine.set_setting("system_root", (kTrees / c.tree).string());
    const json run = answers(kInventories);
    ASSERT_EQ(run.size(), 4u) << run.dump();
    for (const auto& e : c.expect) {
      const json::json_pointer at(e.pointer);
      EXPECT_EQ(run.contains(at) ? run.at(at) : json(nullptr), e.value) << e.pointer;
    }
  }
}

TEST(MachineInventory, TheSampleLaptopKeepsItsOwnClassesOnAnyMachine) {
  TestMachine machine("tester", "laptop");
  machine.set_setting("system_root", (kTrees / "desktop").string());
  const json run = answers(kInventories);
  ASSERT_EQ(run.size(), 4u) << run.dump();
  EXPECT_EQ(run[0]["ok"]["system"]["SystemSKUNumber"], "K14A-R7-16-1T");
  EXPECT_EQ(run[0]["ok"]["cpu"]["Name"], "AMD Ryzen 7 7840HS w/ Radeon 780M Graphics");
  EXPECT_EQ(run[1]["ok"]["disks"][0]["model"], "KXG8AZNV1T02 NVMe KIOXIA 1024GB");
  EXPECT_EQ(run[3]["ok"]["model"], "KESTRIX K14A-57");
}

TEST(MachineInventory, TheSampleIsChosenByNameAndMadeOnFirstUse) {
  TempDir data("mk-mi-data");
  const auto r = run_invoke({.args = {"--timeout", "30000", "get_wmic_info", "{}"},
                             .env = {{"MYKESTRIX_MACHINE", "laptop"}, {"XDG_DATA_HOME", data.path().string()}}});
  EXPECT_NE(r.out.find(R"("SystemSKUNumber":"K14A-R7-16-1T")"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(data.path() / "mykestrix" / "samples" / "laptop" / "battery.json"));
  EXPECT_TRUE(fs::exists(data.path() / "mykestrix" / "samples" / "laptop" / "wmi" / "ROOT" / "CIMV2" /
                         "Win32_OperatingSystem.json"));
}

TEST(MachineInventory, AnOlderDefaultProfileDropsUnchangedLaptopCopies) {
  TempDir data("mk-mi-data");
  const fs::path profile = data.path() / "mykestrix" / "machine";
  fs::create_directories(profile.parent_path());
  // The laptop's files as those profiles hold them: the sample's, but for the files the sample
  // changed since.
  fs::copy(platform::shipped_samples_dir() / "laptop", profile, fs::copy_options::recursive);
  fs::copy(kEarlierLaptopCopies, profile, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  const fs::path cimv2 = profile / "wmi" / "ROOT" / "CIMV2";
  fs::copy_file(platform::shipped_machine_dir() / "wmi" / "ROOT" / "CIMV2" / "Win32_OperatingSystem.json",
                cimv2 / "Win32_OperatingSystem.json");
  {
    std::ofstream(profile / "machine.json") << json{{"system_root", (kTrees / "desktop").string()}};
    // The user's own edit of one class stays.
    json bios = json::parse(std::ifstream(cimv2 / "Win32_BIOS.json"));
    bios["instances"][0]["SerialNumber"] = "MINE-1";
    std::ofstream(cimv2 / "Win32_BIOS.json") << bios;
  }
  const auto r = run_invoke({.args = {"--timeout", "30000", "get_wmic_info", "{}", "get_battery_info", "{}"},
                             .env = {{"XDG_DATA_HOME", data.path().string()}},
                             .env_remove = {"MYKESTRIX_MACHINE"}});
  EXPECT_NE(r.out.find(R"("Name":"AMD Ryzen 9 7950X 16-Core Processor")"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(R"("SerialNumber":"MINE-1")"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(R"("Caption":"Microsoft Windows 11 Home")"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("No battery found"), std::string::npos) << r.out;
  for (const char* copy : {"battery.json", "displays.json", "wmi/ROOT/CIMV2/Win32_Processor.json",
                           "wmi/ROOT/CIMV2/Win32_PnPEntity.json", "wmi/ROOT/CIMV2/Win32_PnPSignedDriver.json"}) {
    EXPECT_FALSE(fs::exists(profile / copy)) << copy;
  }
  // The monitor's settings were never among the old copies: a profile's own stay.
  EXPECT_TRUE(fs::exists(profile / "hwmon" / "config.json"));
}

// The sensor report names disks as the inventories do, and gives their used space as df does.
TEST(MachineInventory, SensorReportDisksMatchTheInventoryAndDf) {
  struct Case {
    std::string name;
    std::string tree;
    std::vector<std::string> disks;
    bool used_space;
  };
  const std::vector<Case> cases = {
      {"disks with mounted file systems", "desktop", {"Samsung SSD 990 PRO 2TB", "ST2000DM008-2FR102"}, true},
      {"a disk with nothing mounted", "laptop", {"KXG8AZNV1T02 NVMe KIOXIA 1024GB"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestMachine machine;
    const fs::path tree = kTrees / c.tree;
    machine.set_setting("system_root", tree.string());
    machine.write_file("hwmon/config.json", json{{"sysfs_root", tree.string()}}.dump());
    const json report = sensor_report();
    const json storage = answers({"get_storage_info", "{}"}).at(0);

    std::vector<std::string> inventory;
    for (const auto& d : storage["ok"]["disks"]) inventory.push_back(d["model"]);
    std::vector<std::string> reported;
    for (const json* node : nodes_of(report, 7)) {
      reported.push_back((*node)["Name"]);
      const json* used = sensor(*node, "Used Space");
      if (!c.used_space) {
        EXPECT_EQ(used, nullptr) << (*node)["Name"];
        continue;
      }
      ASSERT_NE(used, nullptr) << (*node)["Name"];
      EXPECT_EQ((*used)["SensorType"], 5);
      // Every mount point of the tree lies on the file system the tree is stored on.
      EXPECT_NEAR((*used)["Value"].get<double>(), df_used_percent(tree), 1.0) << (*node)["Name"];
    }
    EXPECT_EQ(reported, c.disks);
    EXPECT_EQ(inventory, c.disks);
  }
}

// This machine, whatever it is: only what holds anywhere.
TEST(MachineInventory, ThisMachineAnswersForItself) {
  TestMachine machine;  // no system root: / itself
  const json run = answers({"get_wmic_info", "{}", "get_storage_info", "{}"});
  ASSERT_EQ(run.size(), 2u) << run.dump();
  const json report = sensor_report();

  const auto cpus = nodes_of(report, 2);
  ASSERT_FALSE(cpus.empty()) << report.dump();
  EXPECT_EQ(run[0]["ok"]["cpu"]["Name"], (*cpus.front())["Name"]);

  // Every real disk of /sys/block appears once, under the name the sensor report gives it.
  std::vector<std::string> disks;
  for (const auto& d : run[1]["ok"]["disks"]) disks.push_back(d["model"]);
  std::vector<std::string> reported;
  for (const json* node : nodes_of(report, 7)) reported.push_back((*node)["Name"]);
  std::vector<std::string> devices;
  for (const auto& entry : fs::directory_iterator("/sys/block")) {
    const std::string name = entry.path().filename().string();
    constexpr const char* kNotDisks[] = {"loop", "ram", "zram", "dm-", "md", "sr", "fd", "nbd"};
    const bool virtual_device =
        std::any_of(std::begin(kNotDisks), std::end(kNotDisks), [&](const char* p) { return name.rfind(p, 0) == 0; });
    std::ifstream size(entry.path() / "size");
    long long sectors = 0;
    size >> sectors;
    if (!virtual_device && sectors > 0) devices.push_back(name);
  }
  EXPECT_EQ(disks.size(), devices.size());
  EXPECT_EQ(disks, reported);
  EXPECT_EQ(run[0]["ok"]["disks"].size(), devices.size());
}

}  // namespace
}  // namespace mykestrix::test
