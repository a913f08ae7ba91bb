// The live processor class's LoadPercentage: the busy share of the processors between two
// looks at /proc/stat of the machine's tree.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/linux/sysfs/sysfs.h"
#include "platform/linux/wmi_live.h"
#include "tests/support/temp_dir.h"

namespace mykestrix::test {
namespace {

namespace fs = std::filesystem;

void write_stat(const fs::path& root, long long user, long long idle) {
  fs::create_directories(root / "proc");
  std::ofstream(root / "proc" / "stat") << "cpu  " << user << " 0 0 " << idle << " 0 0 0 0 0 0\n";
}

nlohmann::json load_of(const fs::path& root) {
  fs::create_directories(root / "sys/devices/system/cpu/cpu0/topology");
  std::ofstream(root / "proc" / "cpuinfo") << "processor\t: 0\nmodel name\t: Test CPU\nphysical id\t: 0\ncore id\t: 0\n\n";
  const auto doc = platform::wmi::live::class_data("ROOT\\CIMV2", "Win32_Processor", sysfs::SysRoot(root));
  if (!doc || (*doc)["instances"].empty()) return "no processor row";
  return (*doc)["instances"][0]["LoadPercentage"];
}

// A query soon after another takes the earlier query's counters as the start of its look:
// here the counters only move between the two queries (user +300, idle +100 jiffies: 75 %
// busy), which a look of its own inside the second query would never see.
TEST(ProcessorLoad, AQuerySoonAfterAnotherMeasuresFromTheEarlierLook) {
  TempDir machine("mk-load");
  write_stat(machine.path(), 1000, 1000);
  EXPECT_EQ(load_of(machine.path()), nullptr) << "counters that do not move give no load";
  std::this_thread::sleep_for(std::chrono::milliseconds(150));  // the shortest look is 100 ms
  write_stat(machine.path(), 1300, 1100);
  EXPECT_EQ(load_of(machine.path()), 75);
}

}  // namespace
}  // namespace mykestrix::test
