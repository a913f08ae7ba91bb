// The statistics commands end to end: the application core on the headless host, the real
// helper program started through the elevation facility, and the hardware-monitor stand-in
// answering recorded reports from the test's machine profile.
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <future>
#include <mutex>

#include "app/run.h"
#include "platform/elevation.h"
#include "platform/shell/headless/headless_host.h"
#include "privileged/client/manager.h"
#include "tests/support/files.h"
#include "tests/support/test_machine.h"

namespace mykestrix::hardware {
namespace {

namespace fs = std::filesystem;
using mykestrix::test::read_file;
using shell::headless::HeadlessSession;

const fs::path FIXTURES = MK_HARDWARE_FIXTURES;

// A launcher that lets the test hold a helper start half-way.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool open = true;

  void wait_open() {
    std::unique_lock lock(mutex);
    entered = true;
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
  }
  void wait_entered() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return entered; });
  }
  void set_open(bool value) {
    std::lock_guard lock(mutex);
    open = value;
    changed.notify_all();
  }
};

// The application on the laptop sample's profile, with the real helper.
class LaptopSession : public ::testing::Test {
 protected:
  void SetUp() override { start(); }
  void start() {
    ::setenv("MYKESTRIX_PIPE_DIR", (pipes_.path() / "pipes").c_str(), 1);
    app::AppOptions options;
    options.console = log::Target::Kind::Stderr;
    options.make_manager = [gate = gate_] {
      privileged::PrivilegedHelperManager::Options o;
      o.locations = privileged::default_helper_locations();
      o.launcher = [gate](const platform::ShellExecuteRequest& request) {
        gate->wait_open();
        return platform::shell_execute(request);
      };
      return std::make_shared<privileged::PrivilegedHelperManager>(std::move(o));
    };
    auto session = HeadlessSession::start(
        [options](shell::headless::HeadlessHost& host) -> std::expected<shell::App, std::string> {
          auto app = app::build_application(host, options);
          if (!app) return std::unexpected(app.error().message);
          return std::move(*app);
        },
        app::on_run_event);
    ASSERT_TRUE(session.has_value()) << session.error();
    session_ = std::move(*session);
  }
  void TearDown() override {
    if (session_) {
      EXPECT_EQ(session_->exit(0), 0);
    }
    session_.reset();
    ::unsetenv("MYKESTRIX_PIPE_DIR");
  }

  shell::headless::Answer invoke(const std::string& command) {
    auto answer = session_->invoke("main", command, nlohmann::json::object(), std::chrono::seconds(60));
    EXPECT_TRUE(answer.has_value()) << command << " got no answer";
    return answer.value_or(shell::headless::Answer{});
  }

  test::TempDir pipes_;
  test::TestMachine machine_{"tester", "laptop"};
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
  std::unique_ptr<HeadlessSession> session_;
};

// The sample's statistics replaced by a recorded report of another machine.
class StatisticsEndToEnd : public LaptopSession {
 protected:
  void SetUp() override {
    machine_.write_file("hwmon/report.json", read_file(FIXTURES / "intel-hybrid.report.json"));
    machine_.write_file("hwmon/config.json", R"({"mode": "fixture", "report": "report.json"})");
    start();
  }
};

TEST_F(StatisticsEndToEnd, StatisticsComeFromTheRealHelperAndTakeDiskMetadataAfterARefresh) {
  const auto expected = nlohmann::json::parse(read_file(FIXTURES / "intel-hybrid.stats.json"));

  const auto first = invoke("get_system_stats");  // starts the helper
  ASSERT_TRUE(first.ok) << first.value;
  EXPECT_EQ(first.value, expected);
  EXPECT_EQ(first.value["disks"][0]["wmi_model"], nullptr);

  const auto raw = invoke("get_raw_hardware_report");
  ASSERT_TRUE(raw.ok) << raw.value;
  EXPECT_EQ(raw.value, read_file(FIXTURES / "intel-hybrid.report.json"));

  const auto refreshed = invoke("refresh_disk_metadata");
  ASSERT_TRUE(refreshed.ok) << refreshed.value;
  EXPECT_EQ(refreshed.value, nullptr);

  const auto merged = invoke("get_system_stats");
  ASSERT_TRUE(merged.ok) << merged.value;
  const auto& disk = merged.value["disks"][0];
  // The laptop sample describes this disk in WMI and in the storage inventory.
  EXPECT_EQ(disk["wmi_model"], "KXG8AZNV1T02 NVMe KIOXIA 1024GB");
  EXPECT_EQ(disk["interface_type"], "SCSI");
  EXPECT_EQ(disk["size"], 1024203640320);
  EXPECT_EQ(disk["bus_type"], "NVMe");
  EXPECT_EQ(disk["health_status"], "Healthy");
  EXPECT_EQ(disk["operational_status"], "OK");
  EXPECT_EQ(disk["firmware_revision"], "10410104");
  auto without_metadata = merged.value;
  without_metadata["disks"] = expected["disks"];
  EXPECT_EQ(without_metadata, expected);
}

TEST_F(StatisticsEndToEnd, ASecondCallWhileTheHelperStartsAnswersStarting) {
  gate_->set_open(false);
  auto first = std::async(std::launch::async, [&] { return invoke("get_system_stats"); });
  gate_->wait_entered();
  const auto second = invoke("get_system_stats");
  EXPECT_FALSE(second.ok);
  EXPECT_EQ(second.value, "PRIVILEGED_HELPER_STARTING: MyKestrix service is still starting");
  gate_->set_open(true);
  const auto answered = first.get();
  EXPECT_TRUE(answered.ok) << answered.value;
  EXPECT_EQ(answered.value["cpu"]["name"], "12th Gen Intel Core i7-1260P");
}

TEST_F(StatisticsEndToEnd, InventoriesAnswerFromTheProfile) {
  const auto wmic = invoke("get_wmic_info");
  ASSERT_TRUE(wmic.ok) << wmic.value;
  EXPECT_EQ(wmic.value["cpu"]["Name"], "AMD Ryzen 7 7840HS w/ Radeon 780M Graphics");
  EXPECT_EQ(wmic.value["memory"].size(), 2u);
  const auto storage = invoke("get_storage_info");
  ASSERT_TRUE(storage.ok) << storage.value;
  EXPECT_EQ(storage.value["disks"][0]["bus_type"], "NVMe");
  EXPECT_EQ(storage.value["disks"][0]["device_id"], 0);
}

// The sample's hardware-monitor report describes the laptop its inventory describes, so the
// monitoring pages and the dashboard tell one story.
TEST_F(LaptopSession, TheSamplesStatisticsDescribeTheLaptopOfItsInventory) {
  const auto wmic = invoke("get_wmic_info");
  ASSERT_TRUE(wmic.ok) << wmic.value;
  const auto stats = invoke("get_system_stats");
  ASSERT_TRUE(stats.ok) << stats.value;
  const auto& s = stats.value;
  EXPECT_EQ(s["cpu"]["name"], wmic.value["cpu"]["Name"]);
  EXPECT_EQ(s["cpu"]["core_count"], wmic.value["cpu"]["NumberOfCores"]);
  EXPECT_EQ(s["cpu"]["logical_processor_count"], wmic.value["cpu"]["NumberOfLogicalProcessors"]);
  ASSERT_EQ(s["gpus"].size(), wmic.value["gpu"].size());
  EXPECT_EQ(s["gpus"][0]["name"], wmic.value["gpu"][0]["Name"]);
  EXPECT_EQ(s["gpus"][0]["gpu_type"], "Amd");

  // Two 8 GB modules; what Windows can use of them is the computer's total physical memory.
  ASSERT_EQ(s["ram"]["dimms"].size(), wmic.value["memory"].size());
  for (std::size_t i = 0; i < s["ram"]["dimms"].size(); ++i) {
    EXPECT_DOUBLE_EQ(s["ram"]["dimms"][i]["capacity"]["current"].get<double>() * 1073741824.0,
                     wmic.value["memory"][i]["Capacity"].get<double>());
  }
  const double usable = wmic.value["system"]["TotalPhysicalMemory"].get<double>() / 1073741824.0;
  EXPECT_NEAR(s["ram"]["total"].get<double>(), usable, 0.01);

  ASSERT_EQ(s["disks"].size(), 1u);
  EXPECT_EQ(s["disks"][0]["name"], "KXG8AZNV1T02 NVMe KIOXIA 1024GB");
  EXPECT_EQ(s["disks"][0]["name"], wmic.value["disks"][0]["Model"]);

  // The battery of the battery facility: 38120 of 52440 mWh is 73 %.
  const auto& battery = s["battery"];
  EXPECT_EQ(battery["name"], "DELL 7FHHV0A");
  EXPECT_EQ(battery["remaining_capacity"]["current"], 38120.0);
  EXPECT_EQ(battery["fully_charged_capacity"]["current"], 52440.0);
  EXPECT_EQ(std::lround(battery["charge_level"]["current"].get<double>()), 73);

  // Network totals in the monitoring library's unit, GiB: a few GiB, not billions.
  ASSERT_EQ(s["network_adapters"].size(), 1u);
  EXPECT_GT(s["network_adapters"][0]["downloaded"]["current"].get<double>(), 1.0);
  EXPECT_LT(s["network_adapters"][0]["downloaded"]["current"].get<double>(), 100.0);
}

}  // namespace
}  // namespace mykestrix::hardware
