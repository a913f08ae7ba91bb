// A session with the real helper, started as the application starts it: through the
// elevation facility with a Windows command-line text, watched by its parent (this test).
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/elevation.h"
#include "platform/process.h"
#include "privileged/protocol/pipe_io.h"
#include "tests/helper_service/helper_harness.h"

namespace mykestrix::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace rq = privileged::request;
namespace rs = privileged::response;

// Every object of a JSON text lists its members in ascending byte order of their keys.
void expect_sorted_keys(const nlohmann::ordered_json& value, const std::string& where) {
  if (value.is_object()) {
    std::string previous;
    bool first = true;
    for (const auto& [key, member] : value.items()) {
      if (!first) {
        EXPECT_LT(previous, key) << "in " << where;
      }
      previous = key;
      first = false;
      expect_sorted_keys(member, where + "." + key);
    }
  } else if (value.is_array()) {
    for (const auto& element : value) expect_sorted_keys(element, where + "[]");
  }
}

// The helper's readings are the application's 32-bit ones widened exactly.
void expect_widened(const nlohmann::json& helper, const nlohmann::json& app, const std::string& where) {
  ASSERT_EQ(helper.type() == nlohmann::json::value_t::null, app.is_null()) << where;
  if (app.is_object()) {
    for (const auto& [key, member] : app.items()) {
      ASSERT_TRUE(helper.contains(key)) << where << "." << key;
      expect_widened(helper.at(key), member, where + "." + key);
    }
  } else if (app.is_array()) {
    ASSERT_EQ(helper.size(), app.size()) << where;
    for (std::size_t i = 0; i < app.size(); ++i)
      expect_widened(helper[i], app[i], where + "[" + std::to_string(i) + "]");
  } else if (app.is_number_float()) {
    EXPECT_EQ(helper.get<double>(), static_cast<double>(static_cast<float>(app.get<double>()))) << where;
  } else if (!app.is_null()) {
    EXPECT_EQ(helper, app) << where;
  }
}

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class HelperSession : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The helper is started detached; as subreaper this test can still collect its exit code.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  }

  std::uint32_t start_elevated(std::vector<std::string> extra) {
    platform::ShellExecuteRequest request;
    request.verb = "runas";
    request.file = helper_program().string();
    request.parameters = platform::join_windows_command_line(harness.args(std::move(extra)));
    request.show_hidden = true;
    auto pid = platform::shell_execute(request);
    EXPECT_TRUE(pid.has_value()) << (pid ? "" : pid.error().message);
    return pid.value_or(0);
  }

  HelperHarness harness;
};

TEST_F(HelperSession, PingReportStatsEventsAndShutdown) {
  const std::uint32_t pid = start_elevated(
      {"--parent-pid", std::to_string(::getpid()), "--hwmon-dir", std::string(MK_PRODUCT_DIR) + "/hwmon/v1"});
  ASSERT_NE(pid, 0u);
  const auto& name = harness.pipe_name();
  const auto& token = harness.token();

  EXPECT_EQ(exchange(name, token, rq::Ping{}), privileged::PrivilegedResponse(rs::Ok{}));

  // This machine's own sensors, through the stand-in library.
  auto report = exchange(name, token, rq::GetRawHardwareReport{});
  ASSERT_TRUE(report.has_value()) << report.error();
  const auto* text = std::get_if<rs::Text>(&*report);
  ASSERT_NE(text, nullptr) << privileged::debug_response(*report);
  const auto nodes = nlohmann::json::parse(text->value);
  ASSERT_TRUE(nodes.is_array());
  ASSERT_FALSE(nodes.empty());
  EXPECT_TRUE(nodes[0].contains("HardwareType"));

  auto stats = exchange_line(name, token, rq::GetSystemStats{});
  ASSERT_TRUE(stats.has_value()) << stats.error();
  ASSERT_EQ(stats->rfind(R"({"type":"json","value":{"battery":)", 0), 0u) << stats->substr(0, 200);
  expect_sorted_keys(nlohmann::ordered_json::parse(*stats).at("value"), "value");

  EXPECT_EQ(exchange(name, token, rq::StartWmiEventListener{}), privileged::PrivilegedResponse(rs::Bool{true}));

  auto stream = open_helper_pipe(name);
  ASSERT_TRUE(stream.has_value());
  ASSERT_TRUE(privileged::write_request(*stream, token, rq::SubscribeWmiEvents{}));
  stream->set_read_timeout(15s);
  EXPECT_EQ(privileged::read_response(*stream), privileged::PrivilegedResponse(rs::Ok{}));
  auto started = privileged::read_response(*stream);
  ASSERT_TRUE(started.has_value());
  ASSERT_TRUE(std::holds_alternative<rs::Text>(*started)) << privileged::debug_response(*started);
  EXPECT_NE(std::get<rs::Text>(*started).value.find("WMI_START"), std::string::npos);

  harness.inject_event("001", R"({"type":"BATTERY","data":1})");
  harness.inject_event("002", "bad \xff byte");
  EXPECT_EQ(privileged::read_response(*stream),
            privileged::PrivilegedResponse(rs::Text{R"({"type":"BATTERY","data":1})"}));
  EXPECT_EQ(privileged::read_response(*stream), privileged::PrivilegedResponse(rs::Text{"bad \xEF\xBF\xBD byte"}));

  // Ten quiet seconds bring one keep-alive.
  const auto quiet_from = std::chrono::steady_clock::now();
  EXPECT_EQ(privileged::read_response(*stream), privileged::PrivilegedResponse(rs::Ok{}));
  EXPECT_GE(std::chrono::steady_clock::now() - quiet_from, 9s);

  // A shutdown ends the helper although the stream's client is still there.
  EXPECT_EQ(exchange(name, token, rq::Shutdown{}), privileged::PrivilegedResponse(rs::Ok{}));
  auto after = privileged::read_response(*stream);
  EXPECT_FALSE(after.has_value()) << "the stream stayed open";
  EXPECT_EQ(wait_exit_code(static_cast<pid_t>(pid), 10s), 0);
  auto gone = platform::pipe_open(name);
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().code, platform::ERROR_FILE_NOT_FOUND);
}

TEST_F(HelperSession, StatisticsAreTheRecordWithWidenedReadingsAndNoDiskInventory) {
  fs::copy_file(fs::path(MK_STATS_FIXTURES) / "amd.report.json", harness.hwmon_path("report.json"));
  harness.configure_hwmon({{"mode", "fixture"}, {"report", "report.json"}});
  const std::uint32_t pid = start_elevated({"--parent-pid", std::to_string(::getpid())});
  ASSERT_NE(pid, 0u);

  auto line = exchange_line(harness.pipe_name(), harness.token(), rq::GetSystemStats{});
  ASSERT_TRUE(line.has_value()) << line.error();
  const auto value = nlohmann::ordered_json::parse(*line).at("value");
  expect_sorted_keys(value, "value");
  auto app = nlohmann::json::parse(read_text(fs::path(MK_STATS_FIXTURES) / "amd.stats.json"));
  // The helper merges no disk inventory: all eight members are there, each null.
  const char* inventory[] = {"wmi_model", "interface_type", "media_type",         "firmware_revision",
                             "size",      "health_status",  "operational_status", "bus_type"};
  ASSERT_FALSE(value.at("disks").empty());
  for (const auto& disk : value.at("disks")) {
    for (const char* key : inventory) {
      ASSERT_TRUE(disk.contains(key)) << key;
      EXPECT_TRUE(disk.at(key).is_null()) << key;
    }
  }
  for (auto& disk : app.at("disks")) {
    for (const char* key : inventory) disk[key] = nullptr;
  }
  expect_widened(nlohmann::json::parse(value.dump()), app, "stats");
  // A reading such as 77.4 shows its widened digits on the wire.
  EXPECT_NE(line->find("77.4000015258789"), std::string::npos);
  EXPECT_EQ(line->find("77.4,"), std::string::npos);

  EXPECT_EQ(exchange(harness.pipe_name(), harness.token(), rq::Shutdown{}), privileged::PrivilegedResponse(rs::Ok{}));
  EXPECT_EQ(wait_exit_code(static_cast<pid_t>(pid), 10s), 0);
}

TEST(HelperParent, DeadParentEndsTheHelperWithinSixSeconds) {
  HelperHarness harness;
  // The pid of a process that no longer exists.
  pid_t dead = 0;
  {
    HelperChild gone({"--help"}, harness.machine().root());
    dead = gone.pid();
    ASSERT_EQ(gone.wait_for_exit(5s), 0);
  }
  ASSERT_FALSE(platform::process_exists(static_cast<std::uint32_t>(dead)));

  const auto start = std::chrono::steady_clock::now();
  HelperChild helper(harness.args({"--parent-pid", std::to_string(dead)}), harness.machine().root());
  auto code = helper.wait_for_exit(10s);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(code, 0);
  EXPECT_GE(took, 3500ms);
  EXPECT_LE(took, 7500ms);
  EXPECT_EQ(helper.stderr_text(),
            "MyKestrix service parent process " + std::to_string(dead) + " was absent for 3 checks; exiting\n");
}

}  // namespace
}  // namespace mykestrix::test
