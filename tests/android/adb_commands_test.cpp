// The adb device commands against a real child: the recording tool fake installed as the
// shipped adb.exe (exact argv and stdin, scripted outputs), and Debian's real adb.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

#include "android/adb_commands.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_machine.h"

namespace fs = std::filesystem;

namespace mykestrix::android {
using json = nlohmann::json;
namespace {

using test::TestMachine;

class AdbCommands : public ::testing::Test {
 protected:
  void SetUp() override { machine_.install_tool("adb.exe", resources_.path() / "tools" / "kxmirror"); }
  Adb adb() const { return Adb{resources_.path()}; }
  void script(json answers) const { machine_.script_tool("adb.exe", {{"answers", std::move(answers)}}); }
  std::vector<json> calls() const { return machine_.tool_calls("adb.exe"); }

  TestMachine machine_;
  test::TempDir resources_{"mk-android-res"};
};

struct CommandCase {
  std::string name;
  std::function<AppResult<std::string>(const Adb&)> run;
  json answer;                    // the fake's scripted answer
  std::vector<std::string> argv;  // after the program
  std::string result;             // the answer, or the error text
  bool ok;
};

class AdbCommand : public AdbCommands, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(AdbCommand, RunsTheRuntimeAdbWithItsArgumentsAndReadsTheOutput) {
  const auto& c = GetParam();
  script(json::array({c.answer}));
  auto result = c.run(adb());
  if (c.ok) {
    ASSERT_TRUE(result) << result.error().to_string();
    EXPECT_EQ(*result, c.result);
  } else {
    ASSERT_FALSE(result) << *result;
    EXPECT_EQ(result.error().to_string(), c.result);
  }
  const auto seen = calls();
  ASSERT_EQ(seen.size(), 1u);
  std::vector<std::string> argv = seen[0]["argv"];
  EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.end()), c.argv);
  EXPECT_EQ(seen[0]["creation_flags"], "0x08000000");
  EXPECT_EQ(seen[0]["stdin"], "");
  EXPECT_NE(argv[0].find("MyKestrix/adb-runtime/adb.exe"), std::string::npos) << argv[0];
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdbCommand,
    ::testing::Values(CommandCase{"connect_already_connected",
                                  [](const Adb& a) { return connect_wireless_adb(a, "192.168.1.20", 5555); },
                                  {{"stdout", "already connected to 192.168.1.20:5555\n"}},
                                  {"connect", "192.168.1.20:5555"},
                                  "Connected to 192.168.1.20:5555",
                                  true},
                      CommandCase{"connect_refused",
                                  [](const Adb& a) { return connect_wireless_adb(a, "10.0.0.3", 1); },
                                  {{"stdout", "failed to connect to '10.0.0.3:1': Connection refused\n"},
                                   {"stderr", " oops\n"}},
                                  {"connect", "10.0.0.3:1"},
                                  "Failed to connect: failed to connect to '10.0.0.3:1': Connection refusedoops",
                                  false},
                      CommandCase{"disconnect_without_serial",
                                  [](const Adb& a) { return disconnect_adb(a, std::nullopt); },
                                  {{"stdout", "disconnected everything\n"}},
                                  {"disconnect"},
                                  "disconnected everything\n",
                                  true},
                      CommandCase{"disconnect_serial",
                                  [](const Adb& a) { return disconnect_adb(a, "10.0.0.2:5555"); },
                                  json::object(),
                                  {"disconnect", "10.0.0.2:5555"},
                                  "",
                                  true},
                      CommandCase{"tcpip_exit_zero_empty_output",
                                  [](const Adb& a) { return enable_tcpip_mode(a, "R1", 5555); },
                                  json::object(),
                                  {"-s", "R1", "tcpip", "5555"},
                                  "TCP/IP mode enabled on port 5555",
                                  true},
                      CommandCase{"tcpip_restarting_despite_exit_code",
                                  [](const Adb& a) { return enable_tcpip_mode(a, "R1", 5556); },
                                  {{"stdout", "restarting in TCP mode port: 5556\n"}, {"exit_code", 1}},
                                  {"-s", "R1", "tcpip", "5556"},
                                  "TCP/IP mode enabled on port 5556",
                                  true},
                      CommandCase{"tcpip_failed",
                                  [](const Adb& a) { return enable_tcpip_mode(a, "R1", 5555); },
                                  {{"stderr", "error: device 'R1' not found\n"}, {"exit_code", 1}},
                                  {"-s", "R1", "tcpip", "5555"},
                                  "Failed: error: device 'R1' not found",
                                  false},
                      CommandCase{"device_ip",
                                  [](const Adb& a) { return get_device_ip(a, "R1"); },
                                  {{"stdout", "192.168.1.0/24 dev wlan0 proto kernel scope link src 192.168.1.42 \n"}},
                                  {"-s", "R1", "shell", "ip", "route"},
                                  "192.168.1.42",
                                  true},
                      CommandCase{"device_ip_unknown",
                                  [](const Adb& a) { return get_device_ip(a, "R1"); },
                                  json::object(),
                                  {"-s", "R1", "shell", "ip", "route"},
                                  "Could not determine device IP address",
                                  false},
                      CommandCase{"start_server",
                                  [](const Adb& a) { return start_adb_server(a); },
                                  {{"stdout", "* daemon started successfully\n"}},
                                  {"start-server"},
                                  "* daemon started successfully\n",
                                  true}),
    [](const auto& tc) { return tc.param.name; });

TEST_F(AdbCommands, DevicesAndInfoReadEveryRun) {
  script(json::array(
      {{{"match", "devices"}, {"stdout", "List of devices attached\nR1 device model:Pixel_8\nR2 unauthorized\n"}},
       {{"match", "ro.product.model"}, {"stdout", "Pixel 8\n"}},
       {{"match", "ro.build.version.release"}, {"stdout", "14\n"}},
       {{"match", "battery"}, {"stdout", "  level: 85\n"}}}));
  auto devices = get_adb_devices(adb());
  ASSERT_TRUE(devices) << devices.error().to_string();
  EXPECT_EQ(*devices, (std::vector<AdbDevice>{{"R1", "device", "Pixel_8"}, {"R2", "unauthorized", std::nullopt}}));
  auto info = get_device_info(adb(), "R1");
  ASSERT_TRUE(info) << info.error().to_string();
  EXPECT_EQ(device_info_json(*info).dump(),
            R"({"android_version":"14","battery_level":85,"model":"Pixel 8","serial":"R1"})");
  EXPECT_EQ(calls().size(), 4u);
}

TEST_F(AdbCommands, ThePairingCodeReachesStdinUnchangedAndOnlyThere) {
  const std::string code = "\" ; $(touch x) `id` '";
  script(json::array({{{"stdin_match", code}, {"stdout", "Successfully paired to 10.0.0.2:37001\n"}}}));
  auto paired = pair_wireless_device(adb(), "10.0.0.2", 37001, code);
  ASSERT_TRUE(paired) << paired.error().to_string();
  EXPECT_EQ(*paired, "Device paired successfully");
  const auto seen = calls();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["stdin"], code + "\n");
  EXPECT_EQ(seen[0]["argv"].size(), 3u);
  EXPECT_EQ(seen[0]["argv"][2], "10.0.0.2:37001");

  script(json::array({{{"stdout", "Failed: Wrong password or connection was dropped.\n"}}}));
  auto refused = pair_wireless_device(adb(), "10.0.0.2", 37001, code);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(), "Pairing failed: Failed: Wrong password or connection was dropped.");
  EXPECT_EQ(refused.error().to_string().find(code), std::string::npos);
}

TEST_F(AdbCommands, AHangingAdbEndsAtTheLimitWithNothingLeftRunning) {
  script(json::array({{{"sleep_ms", 60'000}}}));
  Adb hung = adb();
  hung.time_limit = std::chrono::milliseconds(300);
  const auto started = std::chrono::steady_clock::now();
  auto devices = get_adb_devices(hung);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  ASSERT_FALSE(devices);
  EXPECT_EQ(devices.error().to_string(),
            "Failed to run adb: This operation returned because the timeout period expired. (os error 1460)");
  const auto seen = calls();
  ASSERT_EQ(seen.size(), 1u);
  const std::uint32_t pid = seen[0]["pid"];
  EXPECT_FALSE(platform::process_exists(pid)) << "the hanging adb still runs";
}

TEST_F(AdbCommands, AMissingAdbIsReportedBeforeAnythingRuns) {
  fs::remove_all(resources_.path() / "tools");
  auto devices = get_adb_devices(adb());
  ASSERT_FALSE(devices);
  EXPECT_EQ(devices.error().to_string(), "Resource not found: adb.exe");
}

std::uint16_t free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

TEST(RealAdb, StartsTheServerListsNoDevicesAndKillsIt) {
  const fs::path real = fs::canonical("/usr/bin/adb");
  if (!fs::exists(real)) GTEST_FAIL() << "Debian's adb is not installed (scripts/packages.txt lists it)";
  TestMachine machine;
  test::TempDir resources("mk-android-adb");
  fs::create_directories(resources.path() / "tools" / "kxmirror");
  fs::copy_file(real, resources.path() / "tools" / "kxmirror" / "adb.exe");
  platform::set_env("ANDROID_ADB_SERVER_PORT", std::to_string(free_port()));
  const Adb adb{resources.path()};
  auto started = start_adb_server(adb);
  auto devices = get_adb_devices(adb);
  auto killed = kill_adb_server(adb);
  platform::unset_env("ANDROID_ADB_SERVER_PORT");
  ASSERT_TRUE(started) << started.error().to_string();
  ASSERT_TRUE(devices) << devices.error().to_string();
  EXPECT_EQ(adb_devices_json(*devices).dump(), "[]");
  ASSERT_TRUE(killed) << killed.error().to_string();
}

}  // namespace
}  // namespace mykestrix::android
