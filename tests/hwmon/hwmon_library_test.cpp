// The hardware-monitor stand-in loaded with dlopen, as the helper loads it: its entry points,
// the real report on a recorded /proc and /sys tree, fixture reports and key texts, injected
// events through the callback, and calls made slow, failing or blocked on purpose.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "hwmon_variants.h"
#include "library_session.h"

namespace mykestrix::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const std::filesystem::path kFixtures = MYKESTRIX_HWMON_FIXTURES;

// Every event text the library hands to the callback, in arrival order.
struct EventLog {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<std::string> texts;

  void clear() {
    std::lock_guard lock(mutex);
    texts.clear();
  }
  // Waits until `count` texts arrived; answers what is there then.
  std::vector<std::string> wait_for(std::size_t count, std::chrono::milliseconds limit = 3s) {
    std::unique_lock lock(mutex);
    arrived.wait_for(lock, limit, [&] { return texts.size() >= count; });
    return texts;
  }
};

EventLog g_events;

void on_event(const char* text) {
  std::lock_guard lock(g_events.mutex);
  g_events.texts.emplace_back(text == nullptr ? "<null>" : text);
  g_events.arrived.notify_all();
}

// Drops an event file the way writers should: a dot-file renamed into place.
void inject_event(const TempProfile& profile, const std::string& name, const std::string& text) {
  profile.write("events/." + name, text);
  std::filesystem::rename(profile.hwmon() / "events" / ("." + name), profile.hwmon() / "events" / name);
}

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

const json* find_node(const json& report, int type) {
  for (const auto& node : report) {
    if (node["HardwareType"] == type) return &node;
  }
  return nullptr;
}

const json* find_sensor(const json& node, const std::string& name, int type) {
  for (const auto& sensor : node["Sensors"]) {
    if (sensor["Name"] == name && sensor["SensorType"] == type) return &sensor;
  }
  return nullptr;
}

// A handle that is destroyed at the end of the test whatever happens.
struct Monitor {
  const LoadedLibrary& lib;
  void* handle;
  explicit Monitor(const LoadedLibrary& l) : lib(l), handle(l.create()) {}
  ~Monitor() {
    if (handle != nullptr) lib.destroy(handle);
  }
};

class HwmonLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    g_events.clear();
    ASSERT_TRUE(lib_.loaded()) << lib_.error();
  }
  TempProfile profile_;
  LoadedLibrary lib_{kHwmonLibraryFile};
};

// ---- the builds and their entry points ----

struct BuildCase {
  const char* file;
  std::vector<std::string> absent;
};

TEST(HwmonBuilds, EachBuildExportsItsEntryPoints) {
  const std::vector<std::string> all = {
      "CreateHardwareMonitor", "UpdateHardwareMonitor", "GetReport",           "DestroyHardwareMonitor",
      "StartWmiEventListener", "StopWmiEventListener",  "SetWmiEventCallback", "StartKeyMonitor",
      "StopKeyMonitor",        "GetKeyStatus"};
  const std::string product_file = std::string(kHwmonProductDir) + "/" + hwmon::kWrapperFileName;
  const std::vector<BuildCase> cases = {
      {kHwmonLibraryFile, {}},
      {product_file.c_str(), {}},
      {kHwmonNoKeyStatusFile, {"GetKeyStatus"}},
      {kHwmonNoReportFile, {"GetReport"}},
      {kHwmonBlockingFile, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(std::filesystem::path(c.file).filename(), hwmon::kWrapperFileName);
    void* handle = dlopen(c.file, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr);
    for (const auto& name : all) {
      const bool expected_absent = std::find(c.absent.begin(), c.absent.end(), name) != c.absent.end();
      EXPECT_EQ(dlsym(handle, name.c_str()) == nullptr, expected_absent) << name;
    }
    dlclose(handle);
  }
}

// ---- real mode on a recorded tree ----

class RealMode : public HwmonLibrary {
 protected:
  void SetUp() override {
    HwmonLibrary::SetUp();
    root_ = profile_.root() / "sysfs";
    std::filesystem::copy(kFixtures / "sysfs", root_,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    profile_.write("config.json", json{{"sysfs_root", "../sysfs"}}.dump());
  }
  std::filesystem::path root_;
};

struct ExpectedSensor {
  int node_type;
  const char* name;
  int sensor_type;
  double value;
};

TEST_F(RealMode, ReportsTheRecordedMachineInTheSensorTreeFormat) {
  Monitor m(lib_);
  ASSERT_NE(m.handle, nullptr);
  const json report = json::parse(lib_.report(m.handle));
  ASSERT_TRUE(report.is_array());

  std::vector<int> types;
  for (const auto& node : report) {
    types.push_back(node["HardwareType"].get<int>());
    for (const auto* key : {"Name", "HardwareType", "SubHardware", "Sensors"}) EXPECT_TRUE(node.contains(key)) << key;
    for (const auto& s : node["Sensors"]) {
      for (const auto* key : {"Name", "SensorType", "Index", "Value", "Max", "Min"})
        EXPECT_TRUE(s.contains(key)) << key;
    }
  }
  // Board, CPU, memory, AMD GPU, one disk (no loop device), one adapter (no loopback), one
  // battery (the mouse's is left out).
  EXPECT_EQ(types, (std::vector<int>{0, 2, 3, 5, 7, 8, 12}));
  EXPECT_EQ((*find_node(report, 2))["Name"], "Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz");
  EXPECT_EQ((*find_node(report, 7))["Name"], "Samsung SSD 970 EVO Plus 1TB");
  EXPECT_EQ((*find_node(report, 8))["Name"], "enp3s0");
  EXPECT_EQ((*find_node(report, 12))["Name"], "DELL 5YRYV71");

  const std::vector<ExpectedSensor> expected = {
      {2, "CPU Total", 5, 0},
      {2, "CPU Core #1 Thread #1", 5, 0},
      {2, "CPU Core #1 Thread #2", 5, 0},
      {2, "CPU Core #2 Thread #2", 5, 0},
      {2, "CPU Core Max", 5, 0},
      {2, "CPU Core #1", 3, 1900},
      {2, "CPU Core #2", 3, 2100},
      {2, "CPU Package", 4, 55},
      {2, "CPU Core #1", 4, 50},
      {2, "CPU Core #2", 4, 52},
      {2, "Core Max", 4, 52},
      {2, "Core Average", 4, 51},
      {2, "CPU Package", 2, 0},
      {2, "CPU Cores", 2, 0},
      {3, "Memory Used", 12, 12884901888.0},
      {3, "Memory Available", 12, 4294967296.0},
      {3, "Memory", 5, 75},
      {3, "Virtual Memory Used", 12, 13958643712.0},
      {3, "Virtual Memory Available", 12, 5368709120.0},
      {5, "GPU Core", 5, 37},
      {5, "GPU Core", 4, 45},
      {5, "GPU Hot Spot", 4, 48},
      {5, "GPU Fan", 7, 1200},
      {5, "GPU Fan", 9, 100},
      {5, "GPU Package", 2, 35},
      {5, "GPU Core", 3, 1800},
      {5, "GPU Core", 0, 0.85},
      {5, "GPU Memory Total", 13, 8192},
      {5, "GPU Memory Used", 13, 1024},
      {7, "Temperature", 4, 38.85},
      {7, "Temperature 2", 4, 41.85},
      {7, "Data Read", 12, 1073741824.0},
      {7, "Data Written", 12, 2147483648.0},
      {7, "Read Rate", 14, 0},
      {7, "Total Activity", 5, 0},
      {8, "Data Downloaded", 12, 2},
      {8, "Data Uploaded", 12, 0.5},
      {8, "Download Speed", 14, 0},
      {8, "Network Utilization", 5, 0},
      {12, "Voltage", 0, 12},
      {12, "Current", 1, 1},
      {12, "Discharge Rate", 2, 12},
      {12, "Charge Rate", 2, 0},
      {12, "Charge Level", 10, 80},
      {12, "Degradation Level", 10, 10},
      {12, "Designed Capacity", 17, 50000},
      {12, "Full Charged Capacity", 17, 45000},
      {12, "Remaining Capacity", 17, 36000},
      {12, "Remaining Time (Estimated)", 15, 10800},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(std::string(e.name) + " type " + std::to_string(e.sensor_type));
    const json* node = find_node(report, e.node_type);
    ASSERT_NE(node, nullptr);
    const json* sensor = find_sensor(*node, e.name, e.sensor_type);
    ASSERT_NE(sensor, nullptr);
    EXPECT_NEAR((*sensor)["Value"].get<double>(), e.value, 1e-6);
  }

  // The disk's temperatures are told apart by Index; indexes count per sensor kind.
  const json& disk = *find_node(report, 7);
  EXPECT_EQ((*find_sensor(disk, "Temperature", 4))["Index"], 0);
  EXPECT_EQ((*find_sensor(disk, "Temperature 2", 4))["Index"], 1);
  EXPECT_EQ((*find_sensor(disk, "Read Activity", 5))["Index"], 0);

  // Memory modules are sub-nodes of the memory node; the board's chips of the board node.
  const json& memory = *find_node(report, 3);
  ASSERT_EQ(memory["SubHardware"].size(), 1u);
  EXPECT_EQ(memory["SubHardware"][0]["Name"], "DIMM_A1");
  EXPECT_NEAR((*find_sensor(memory["SubHardware"][0], "Capacity", 12))["Value"].get<double>(), 8589934592.0, 1e-3);
  const json& board = *find_node(report, 0);
  ASSERT_EQ(board["SubHardware"].size(), 1u);
  EXPECT_EQ(board["SubHardware"][0]["HardwareType"], 1);
  EXPECT_NE(find_sensor(board["SubHardware"][0], "SYSTIN", 4), nullptr);
}

// Other processors on the same recorded tree: edits to it and the CPU sensors they give.
struct CpuVariation {
  const char* what;
  std::vector<std::pair<const char*, const char*>> files;  // path below the root, new content
  std::vector<std::pair<const char*, int>> present;        // sensor name and kind
  std::vector<const char*> absent;
};

TEST_F(RealMode, ProcessorKindsGetTheLibrarysSensorNames) {
  const std::string amd_cpuinfo = [&] {
    std::ifstream in(root_ / "proc/cpuinfo");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"GenuineIntel", "AuthenticAMD"},
          {"Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz", "AMD Ryzen 7 5800X 8-Core Processor"}}) {
      for (auto at = text.find(from); at != std::string::npos; at = text.find(from)) text.replace(at, from.size(), to);
    }
    return text;
  }();
  const std::vector<CpuVariation> cases = {
      {"hybrid Intel: performance cores first, then efficient ones",
       {{"sys/devices/cpu_core/cpus", "0,2\n"}, {"sys/devices/cpu_atom/cpus", "1,3\n"}},
       {{"P-Core #1 Thread #1", 5},
        {"P-Core #1 Thread #2", 5},
        {"E-Core #1 Thread #1", 5},
        {"P-Core #1", 3},
        {"E-Core #1", 3},
        {"P-Core #1", 4},
        {"E-Core #1", 4}},
       {"CPU Core #1 Thread #1"}},
      {"AMD: die temperatures and the AMD core names",
       {{"proc/cpuinfo", amd_cpuinfo.c_str()},
        {"sys/class/hwmon/hwmon0/name", "k10temp\n"},
        {"sys/class/hwmon/hwmon0/temp1_label", "Tctl\n"},
        {"sys/class/hwmon/hwmon0/temp2_label", "Tccd1\n"},
        {"sys/class/hwmon/hwmon0/temp3_label", "Tccd2\n"}},
       {{"Core #1 Thread #1", 5},
        {"Core #2 Thread #2", 5},
        {"Core #1", 3},
        {"Core (Tctl)", 4},
        {"CCD1 (Tdie)", 4},
        {"CCD2 (Tdie)", 4},
        {"CCDs Max (Tdie)", 4},
        {"CCDs Average (Tdie)", 4},
        {"Package", 2}},
       {"CPU Core #1 Thread #1", "CPU Package"}},
      {"an offline processor is left out",
       {{"sys/devices/system/cpu/cpu3/online", "0\n"}},
       {{"CPU Core #2 Thread #1", 5}},
       {"CPU Core #2 Thread #2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(root_);
    std::filesystem::copy(kFixtures / "sysfs", root_,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    for (const auto& [path, content] : c.files) {
      std::filesystem::create_directories((root_ / path).parent_path());
      write_file(root_ / path, content);
    }
    Monitor m(lib_);
    ASSERT_NE(m.handle, nullptr);
    const json report = json::parse(lib_.report(m.handle));
    const json* cpu = find_node(report, 2);
    ASSERT_NE(cpu, nullptr);
    for (const auto& [name, kind] : c.present) EXPECT_NE(find_sensor(*cpu, name, kind), nullptr) << name << " " << kind;
    for (const auto* name : c.absent) {
      for (const auto& s : (*cpu)["Sensors"]) EXPECT_NE(s["Name"], name);
    }
  }
}

TEST_F(RealMode, MissingAndOddFilesLeaveOutWhatTheyWouldHaveGiven) {
  std::filesystem::remove(root_ / "proc/cpuinfo");
  std::filesystem::remove(root_ / "proc/meminfo");
  std::filesystem::remove_all(root_ / "sys/class/net");
  write_file(root_ / "sys/class/dmi/id/board_name", "Board \xFF\n");
  write_file(root_ / "sys/class/hwmon/hwmon1/temp1_input", "warm\n");
  write_file(root_ / "sys/block/nvme0n1/stat", "garbage\n");
  write_file(root_ / "proc/stat", "cpu0 x y z\n");
  Monitor m(lib_);
  ASSERT_NE(m.handle, nullptr);
  const json report = json::parse(lib_.report(m.handle));

  EXPECT_EQ(find_node(report, 3), nullptr);  // no memory without /proc/meminfo
  EXPECT_EQ(find_node(report, 8), nullptr);
  EXPECT_EQ((*find_node(report, 0))["Name"], "Board \xEF\xBF\xBD");  // U+FFFD for the bad byte
  const json& cpu = *find_node(report, 2);
  EXPECT_EQ(cpu["Name"], "Processor");  // topology from /sys still gives the cores
  EXPECT_NE(find_sensor(cpu, "CPU Core #2 Thread #2", 5), nullptr);
  const json& disk = *find_node(report, 7);
  EXPECT_EQ(find_sensor(disk, "Temperature 2", 4), nullptr);  // the unreadable one is skipped
  EXPECT_NEAR((*find_sensor(disk, "Temperature", 4))["Value"].get<double>(), 41.85, 1e-6);
  EXPECT_EQ((*find_sensor(disk, "Data Read", 12))["Value"], 0);
}

TEST_F(RealMode, LoadsAndRatesCoverTheTimeBetweenTwoUpdates) {
  Monitor m(lib_);
  ASSERT_NE(m.handle, nullptr);
  lib_.report(m.handle);  // the first update only takes the counters

  // 100 ticks per CPU: cpu0 25 busy, cpu1 50, cpu2 75, cpu3 100. Waiting for I/O is idle time.
  write_file(root_ / "proc/stat",
             "cpu  4250 0 2000 33735 415 0 0 0 0 0\n"
             "cpu0 1025 0 500 8470 105 0 0 0 0 0\n"
             "cpu1 1050 0 500 8445 105 0 0 0 0 0\n"
             "cpu2 1075 0 500 8420 105 0 0 0 0 0\n"
             "cpu3 1100 0 500 8400 100 0 0 0 0 0\n");
  write_file(root_ / "sys/class/net/enp3s0/statistics/rx_bytes", "2148483648\n");
  write_file(root_ / "sys/class/powercap/intel-rapl:0/energy_uj", "3000000\n");
  write_file(root_ / "sys/class/net/enp3s0/statistics/tx_bytes", "1\n");  // a counter reset
  const json report = json::parse(lib_.report(m.handle));
  const json& cpu = *find_node(report, 2);

  const std::vector<std::pair<const char*, double>> loads = {
      {"CPU Total", 62.5},           {"CPU Core #1 Thread #1", 25},  {"CPU Core #2 Thread #1", 50},
      {"CPU Core #1 Thread #2", 75}, {"CPU Core #2 Thread #2", 100}, {"CPU Core Max", 100},
  };
  for (const auto& [name, value] : loads) {
    SCOPED_TRACE(name);
    const json* s = find_sensor(cpu, name, 5);
    ASSERT_NE(s, nullptr);
    EXPECT_NEAR((*s)["Value"].get<double>(), value, 1e-6);
    EXPECT_NEAR((*s)["Max"].get<double>(), value, 1e-6);
    EXPECT_EQ((*s)["Min"].get<double>(), 0.0);  // the first update's reading
  }
  EXPECT_GT((*find_sensor(cpu, "CPU Package", 2))["Value"].get<double>(), 0.0);
  const json& adapter = *find_node(report, 8);
  EXPECT_GT((*find_sensor(adapter, "Download Speed", 14))["Value"].get<double>(), 0.0);
  EXPECT_EQ((*find_sensor(adapter, "Upload Speed", 14))["Value"].get<double>(), 0.0);
}

// Names and topology are read once per handle; counters every update. A handle made later
// reads the machine as it is then.
TEST_F(RealMode, TopologyAndNamesAreReadOncePerHandleAndCountersEachUpdate) {
  Monitor m(lib_);
  ASSERT_NE(m.handle, nullptr);
  lib_.report(m.handle);
  write_file(root_ / "sys/devices/system/cpu/cpu1/topology/core_id", "0\n");
  write_file(root_ / "sys/class/dmi/id/board_name", "ANOTHER BOARD\n");
  write_file(root_ / "proc/stat",
             "cpu  4250 0 2000 33735 415 0 0 0 0 0\n"
             "cpu0 1025 0 500 8470 105 0 0 0 0 0\n"
             "cpu1 1050 0 500 8445 105 0 0 0 0 0\n"
             "cpu2 1075 0 500 8420 105 0 0 0 0 0\n"
             "cpu3 1100 0 500 8400 100 0 0 0 0 0\n");
  const json same_handle = json::parse(lib_.report(m.handle));
  EXPECT_EQ((*find_node(same_handle, 0))["Name"], "PRIME Z390-A");
  const json* thread = find_sensor(*find_node(same_handle, 2), "CPU Core #2 Thread #1", 5);
  ASSERT_NE(thread, nullptr) << "cpu1 keeps the core it was read with";
  EXPECT_NEAR((*thread)["Value"].get<double>(), 50, 1e-6) << "its load is read afresh";
  EXPECT_EQ(find_sensor(*find_node(same_handle, 2), "CPU Core #1 Thread #3", 5), nullptr);

  Monitor later(lib_);
  ASSERT_NE(later.handle, nullptr);
  const json fresh = json::parse(lib_.report(later.handle));
  EXPECT_EQ((*find_node(fresh, 0))["Name"], "ANOTHER BOARD");
  EXPECT_NE(find_sensor(*find_node(fresh, 2), "CPU Core #1 Thread #3", 5), nullptr) << "cpu1 now shares core 0";
}

TEST_F(RealMode, KeyStatusFollowsTheKeyboardLeds) {
  Monitor m(lib_);
  ASSERT_NE(m.handle, nullptr);
  const std::regex stamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
  json status = json::parse(lib_.key_status(m.handle));
  EXPECT_EQ(status["caps_lock"], false);
  EXPECT_EQ(status["num_lock"], true);
  EXPECT_TRUE(std::regex_match(status["timestamp"].get<std::string>(), stamp)) << status.dump();

  write_file(root_ / "sys/class/leds/input3::capslock/brightness", "1\n");
  write_file(root_ / "sys/class/leds/input3::numlock/brightness", "0\n");
  status = json::parse(lib_.key_status(m.handle));
  EXPECT_EQ(status["caps_lock"], true);
  EXPECT_EQ(status["num_lock"], false);
}

TEST_F(RealMode, KeyMonitorSendsEachChangeThroughTheCallback) {
  Monitor m(lib_);
  ASSERT_NE(m.handle, nullptr);
  ASSERT_TRUE(lib_.set_callback(m.handle, &on_event));
  lib_.start_keys(m.handle);
  std::this_thread::sleep_for(100ms);  // the monitor's first look sets the baseline
  write_file(root_ / "sys/class/leds/input3::capslock/brightness", "1\n");
  auto texts = g_events.wait_for(1);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(json::parse(texts[0]), json::parse(R"({"type":"KEY_STATUS","caps_lock":true,"num_lock":true})"));

  lib_.stop_keys(m.handle);
  write_file(root_ / "sys/class/leds/input3::capslock/brightness", "0\n");
  EXPECT_EQ(g_events.wait_for(2, 300ms).size(), 1u);
}

// ---- fixture mode ----

TEST_F(HwmonLibrary, FixtureReportsAdvancePerUpdateAndStayOnTheLast) {
  profile_.write("first.json", "[1]");
  profile_.write("second.json", "[2]");
  profile_.write("config.json", R"({"mode":"fixture","reports":["first.json","second.json"]})");
  Monitor m(lib_);
  ASSERT_NE(m.handle, nullptr);
  std::vector<char> buffer(64, '\0');
  lib_.get_report(m.handle, buffer.data(), 64);  // before any update: the first
  EXPECT_STREQ(buffer.data(), "[1]");
  EXPECT_EQ(lib_.report(m.handle), "[1]");
  EXPECT_EQ(lib_.report(m.handle), "[2]");
  EXPECT_EQ(lib_.report(m.handle), "[2]");
  // Files are read at every call, so a test may rewrite the current one.
  profile_.write("second.json", "[3]");
  EXPECT_EQ(lib_.report(m.handle), "[3]");
}

TEST_F(HwmonLibrary, FixtureBytesPassUnchangedAndAreCutToTheOfferedSize) {
  const std::string bytes = "[{\"Name\":\"bad \xC3\x28 \xFF\"}]";
  profile_.write("odd.json", bytes);
  profile_.write("config.json", R"({"mode":"fixture","report":"odd.json"})");
  Monitor m(lib_);
  ASSERT_NE(m.handle, nullptr);
  EXPECT_EQ(lib_.report(m.handle), bytes);

  std::vector<char> small(12, '#');
  lib_.get_report(m.handle, small.data(), 8);
  EXPECT_EQ(std::string(small.data()), bytes.substr(0, 7));
  EXPECT_EQ(small[8], '#');  // nothing written past the offered size
}

TEST_F(HwmonLibrary, WriteBytesFillsTheBufferWithoutATerminator) {
  profile_.write("r.json", "[]");
  profile_.write("config.json", R"({"mode":"fixture","report":"r.json",
      "calls":{"GetReport":{"write_bytes":131072},"GetKeyStatus":{"write_bytes":513}}})");
  Monitor m(lib_);
  ASSERT_NE(m.handle, nullptr);
  std::vector<char> report(131073, '\0');
  lib_.get_report(m.handle, report.data(), 131072);
  EXPECT_EQ(std::count(report.begin(), report.end() - 1, '\0'), 0);
  EXPECT_EQ(report.back(), '\0');
  EXPECT_EQ(std::string(report.data(), 4), "[][]");

  std::vector<char> keys(513, '\0');
  lib_.get_key_status(m.handle, keys.data(), 512);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), '\0'), 0);
}

TEST_F(HwmonLibrary, AnswerTextsReplaceTheNormalOnesInRealMode) {
  profile_.write("config.json", R"({"calls":{"GetKeyStatus":{"text":"{\"caps_lock\":1}"},"GetReport":{"text":"{}"}}})");
  Monitor m(lib_);
  ASSERT_NE(m.handle, nullptr);
  EXPECT_EQ(lib_.key_status(m.handle), R"({"caps_lock":1})");
  EXPECT_EQ(lib_.report(m.handle), "{}");
}

TEST_F(HwmonLibrary, ScriptedKeyStatusTextsComeInOrderAndTheLastRepeats) {
  profile_.write("third.bin", "not json \xFF");
  profile_.write("config.json", json{{"key_status",
                                      {R"({"caps_lock":true,"num_lock":false,"timestamp":"t1"})", "[false,true,\"t2\"]",
                                       json{{"file", "third.bin"}}}}}
                                    .dump());
  Monitor m(lib_);
  ASSERT_NE(m.handle, nullptr);
  EXPECT_EQ(lib_.key_status(m.handle), R"({"caps_lock":true,"num_lock":false,"timestamp":"t1"})");
  EXPECT_EQ(lib_.key_status(m.handle), "[false,true,\"t2\"]");
  EXPECT_EQ(lib_.key_status(m.handle), "not json \xFF");
  EXPECT_EQ(lib_.key_status(m.handle), "not json \xFF");
}

TEST_F(HwmonLibrary, UnusableSettingsMakeCreationFail) {
  const std::vector<std::string> configs = {
      "{not json",
      "[]",
      R"({"mode":"fixture"})",
      R"({"mode":"sometimes"})",
      R"({"unknown_setting":1})",
      R"({"calls":{"GetReport":{"delay_ms":-5}}})",
      R"({"calls":{"GetReport":{"slow":true}}})",
      R"({"key_status":[1]})",
  };
  for (const auto& config : configs) {
    SCOPED_TRACE(config);
    profile_.write("config.json", config);
    void* handle = lib_.create();
    EXPECT_EQ(handle, nullptr);
    if (handle != nullptr) lib_.destroy(handle);
  }
}

TEST_F(HwmonLibrary, BrokenSettingsLaterKeepThePreviousOnes) {
  profile_.write("a.json", "[\"a\"]");
  profile_.write("config.json", R"({"mode":"fixture","report":"a.json","call_log":"calls.log"})");
  Monitor m(lib_);
  ASSERT_NE(m.handle, nullptr);
  profile_.write("config.json", "{oops");
  EXPECT_EQ(lib_.report(m.handle), "[\"a\"]");
  EXPECT_THAT(profile_.read("calls.log"), ::testing::HasSubstr("config error: "));
}

TEST_F(HwmonLibrary, UnknownHandlesAreRefusedWithoutTouchingTheBuffer) {
  Monitor m(lib_);
  ASSERT_NE(m.handle, nullptr);
  int not_a_monitor = 0;
  for (void* bogus : {static_cast<void*>(nullptr), static_cast<void*>(&not_a_monitor)}) {
    std::vector<char> buffer(16, '#');
    lib_.update(bogus);
    lib_.get_report(bogus, buffer.data(), 16);
    lib_.get_key_status(bogus, buffer.data(), 16);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_FALSE(lib_.set_callback(bogus, &on_event));
    EXPECT_FALSE(lib_.start_wmi(bogus));
    lib_.stop_wmi(bogus);
    lib_.start_keys(bogus);
    lib_.stop_keys(bogus);
    lib_.destroy(bogus);
  }
  // The real handle still works afterwards.
  EXPECT_TRUE(json::parse(lib_.key_status(m.handle)).is_object());
}

// ---- slow and failing calls ----

TEST_F(HwmonLibrary, DelayedCallsTakeTheirTimeAndAreLogged) {
  profile_.write("r.json", "[]");
  profile_.write("config.json", R"({"mode":"fixture","report":"r.json","call_log":"calls.log"})");
  Monitor m(lib_);
  ASSERT_NE(m.handle, nullptr);
  // Settings are read at every call: slowing a call down needs no new handle.
  profile_.write("config.json", R"({"mode":"fixture","report":"r.json","call_log":"calls.log",
      "calls":{"GetReport":{"delay_ms":300}}})");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(lib_.report(m.handle), "[]");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_EQ(profile_.read("calls.log"),
            "CreateHardwareMonitor begin\nCreateHardwareMonitor end\n"
            "UpdateHardwareMonitor begin\nUpdateHardwareMonitor end\n"
            "GetReport begin\nGetReport end\n");
}

TEST_F(HwmonLibrary, FailingCallsAnswerTheirFailureForm) {
  profile_.write("one.json", "[1]");
  profile_.write("two.json", "[2]");
  const std::string base = R"("mode":"fixture","reports":["one.json","two.json"],"key_status":["{}"])";
  auto failing = [&](const std::string& entry) {
    profile_.write("config.json", "{" + base + R"(,"calls":{")" + entry + R"(":{"fail":true}}})");
  };

  failing("CreateHardwareMonitor");
  EXPECT_EQ(lib_.create(), nullptr);

  profile_.write("config.json", "{" + base + "}");
  Monitor m(lib_);
  ASSERT_NE(m.handle, nullptr);

  failing("SetWmiEventCallback");
  EXPECT_FALSE(lib_.set_callback(m.handle, &on_event));
  EXPECT_FALSE(lib_.start_wmi(m.handle));  // no callback was taken

  failing("StartWmiEventListener");
  EXPECT_TRUE(lib_.set_callback(m.handle, &on_event));
  EXPECT_FALSE(lib_.start_wmi(m.handle));

  failing("GetReport");
  EXPECT_EQ(lib_.report(m.handle), "");
  failing("GetKeyStatus");
  EXPECT_EQ(lib_.key_status(m.handle), "");

  failing("UpdateHardwareMonitor");  // the readings are not refreshed
  EXPECT_EQ(lib_.report(m.handle), "[1]");
  profile_.write("config.json", "{" + base + "}");
  EXPECT_EQ(lib_.report(m.handle), "[2]");
}

// ---- events ----

TEST_F(HwmonLibrary, InjectedEventsReachTheCallbackInNameOrder) {
  Monitor m(lib_);
  ASSERT_NE(m.handle, nullptr);
  inject_event(profile_, "001.json", R"({"type":"WMI_EVENT","data":[1,2]})");  // waits for the listener
  EXPECT_FALSE(lib_.start_wmi(m.handle));                                      // no callback yet
  EXPECT_FALSE(lib_.set_callback(m.handle, nullptr));
  ASSERT_TRUE(lib_.set_callback(m.handle, &on_event));
  ASSERT_TRUE(lib_.start_wmi(m.handle));
  inject_event(profile_, "003.json", "bad \xC3\x28");
  inject_event(profile_, "002.json", "");

  auto texts = g_events.wait_for(4);
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(json::parse(texts[0])["type"], "WMI_START");
  EXPECT_EQ(texts[1], R"({"type":"WMI_EVENT","data":[1,2]})");
  // 002 and 003 may come in one round or two; within a round, name order.
  std::vector<std::string> rest(texts.begin() + 2, texts.end());
  EXPECT_THAT(rest, ::testing::UnorderedElementsAre("", "bad \xC3\x28"));
  EXPECT_TRUE(std::filesystem::is_empty(profile_.hwmon() / "events"));
}

TEST_F(HwmonLibrary, NothingIsDeliveredOnceStoppedOrDestroyed) {
  profile_.write("config.json", R"({"start_event":false})");
  void* handle = lib_.create();
  ASSERT_NE(handle, nullptr);
  ASSERT_TRUE(lib_.set_callback(handle, &on_event));
  ASSERT_TRUE(lib_.start_wmi(handle));
  inject_event(profile_, "a.json", "{\"type\":\"WMI_EVENT\"}");
  ASSERT_EQ(g_events.wait_for(1).size(), 1u);

  lib_.stop_wmi(handle);
  std::this_thread::sleep_for(50ms);  // a round that began before the stop may still finish
  inject_event(profile_, "b.json", "{}");
  EXPECT_EQ(g_events.wait_for(2, 300ms).size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(profile_.hwmon() / "events/b.json"));

  ASSERT_TRUE(lib_.start_wmi(handle));  // b waited for the next start
  ASSERT_EQ(g_events.wait_for(2).size(), 2u);

  lib_.destroy(handle);
  inject_event(profile_, "c.json", "{}");
  EXPECT_EQ(g_events.wait_for(3, 300ms).size(), 2u);
  EXPECT_TRUE(std::filesystem::exists(profile_.hwmon() / "events/c.json"));
}

// ---- the blocking build ----

TEST(HwmonBlockingBuild, CallsWaitForTheReleaseFile) {
  TempProfile profile;
  LoadedLibrary lib(kHwmonBlockingFile);
  ASSERT_TRUE(lib.loaded()) << lib.error();
  auto created = std::async(std::launch::async, [&] { return lib.create(); });
  EXPECT_EQ(created.wait_for(300ms), std::future_status::timeout);
  profile.write("release", "");
  ASSERT_EQ(created.wait_for(3s), std::future_status::ready);
  void* handle = created.get();
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(json::parse(lib.report(handle)).is_array());
  lib.destroy(handle);
}

TEST(HwmonBlockingBuild, SettingsCanLiftTheBlockPerCall) {
  TempProfile profile;
  profile.write("config.json", R"({"calls":{"CreateHardwareMonitor":{"block":false}}})");
  LoadedLibrary lib(kHwmonBlockingFile);
  ASSERT_TRUE(lib.loaded()) << lib.error();
  void* handle = lib.create();
  ASSERT_NE(handle, nullptr);
  auto report = std::async(std::launch::async, [&] { return lib.report(handle); });
  EXPECT_EQ(report.wait_for(300ms), std::future_status::timeout);
  profile.write("release", "");
  ASSERT_EQ(report.wait_for(3s), std::future_status::ready);
  EXPECT_TRUE(json::parse(report.get()).is_array());
  lib.destroy(handle);  // never blocks
}

}  // namespace
}  // namespace mykestrix::test
