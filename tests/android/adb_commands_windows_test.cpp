// The adb device commands on Windows against a real child: the Windows build of the fake adb
// shipped as tools\kxmirror\adb.exe, whose state folder plays the phone and records every
// call (argv, stdin, the program that ran and its pid); and the same through mykestrix-invoke.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <future>
#include <sstream>

#include "android/adb_commands.h"
#include "android/cast_launch.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "tests/support/files.h"
#include "tests/support/invoke_run.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace mykestrix::android {
using json = nlohmann::json;
namespace {

std::vector<json> json_lines(const fs::path& file) {
  std::vector<json> lines;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(json::parse(line));
  return lines;
}

void write(const fs::path& file, std::string_view content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

// The shipped adb is the fake; the phone is a state folder of the test's own.
class AdbOnWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(shipped_.parent_path());
    fs::copy_file(MK_FAKE_ADB, shipped_);
    platform::set_env("FAKE_ADB_STATE", phone_.path().string());
  }
  void TearDown() override { platform::unset_env("FAKE_ADB_STATE"); }

  Adb adb() const { return Adb{resources_.path(), runtime_.path()}; }
  void phone(std::string_view name, std::string_view content) const { write(phone_.path() / name, content); }
  std::vector<json> calls() const { return json_lines(phone_.path() / "calls.log"); }

  test::TempDir resources_{"mk-adb-res"};
  test::TempDir runtime_{"mk-adb-runtime"};
  test::TempDir phone_{"mk-adb-phone"};
  fs::path shipped_ = resources_.path() / "tools" / "kxmirror" / "adb.exe";
};

struct CommandCase {
  std::string name;
  std::function<AppResult<std::string>(const Adb&)> run;
  std::vector<std::pair<std::string, std::string>> phone;  // state files
  std::vector<std::string> argv;                           // after the program
  std::string result;                                      // the answer, or the error text
  bool ok;
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class AdbCommandOnWindows : public AdbOnWindows, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(AdbCommandOnWindows, RunsTheRuntimeCopyWithItsArgumentsAndReadsTheOutput) {
  const auto& c = GetParam();
  for (const auto& [name, content] : c.phone) phone(name, content);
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
  EXPECT_EQ(seen[0]["argv"], json(c.argv));
  EXPECT_EQ(seen[0]["stdin"], "");
  EXPECT_EQ(fs::path(seen[0]["program"].get<std::string>()), runtime_.path() / "adb.exe")
      << "the runtime copy runs, not the shipped file";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdbCommandOnWindows,
    ::testing::Values(
        CommandCase{"connect",
                    [](const Adb& a) { return connect_wireless_adb(a, "192.168.1.20", 5555); },
                    {},
                    {"connect", "192.168.1.20:5555"},
                    "Connected to 192.168.1.20:5555",
                    true},
        CommandCase{"connect_refused",
                    [](const Adb& a) { return connect_wireless_adb(a, "10.0.0.3", 1); },
                    {{"scenario", "connect_output failed to connect to '10.0.0.3:1': Connection refused\n"}},
                    {"connect", "10.0.0.3:1"},
                    "Failed to connect: failed to connect to '10.0.0.3:1': Connection refused",
                    false},
        CommandCase{"disconnect_without_serial",
                    [](const Adb& a) { return disconnect_adb(a, std::nullopt); },
                    {},
                    {"disconnect"},
                    "disconnected everything\r\n",
                    true},
        CommandCase{"disconnect_serial",
                    [](const Adb& a) { return disconnect_adb(a, "10.0.0.2:5555"); },
                    {},
                    {"disconnect", "10.0.0.2:5555"},
                    "disconnected 10.0.0.2:5555\r\n",
                    true},
        CommandCase{"tcpip",
                    [](const Adb& a) { return enable_tcpip_mode(a, "R1", 5556); },
                    {},
                    {"-s", "R1", "tcpip", "5556"},
                    "TCP/IP mode enabled on port 5556",
                    true},
        CommandCase{"tcpip_failed",
                    [](const Adb& a) { return enable_tcpip_mode(a, "R1", 5555); },
                    {{"scenario", "fail tcpip\n"}},
                    {"-s", "R1", "tcpip", "5555"},
                    "Failed: adb: error: tcpip failed (scenario)",
                    false},
        CommandCase{"device_ip",
                    [](const Adb& a) { return get_device_ip(a, "R1"); },
                    {{"ip_route", "192.168.1.0/24 dev wlan0 proto kernel scope link src 192.168.1.42 \n"}},
                    {"-s", "R1", "shell", "ip", "route"},
                    "192.168.1.42",
                    true},
        CommandCase{"device_ip_unknown",
                    [](const Adb& a) { return get_device_ip(a, "R1"); },
                    {{"ip_route", ""}},
                    {"-s", "R1", "shell", "ip", "route"},
                    "Could not determine device IP address",
                    false},
        CommandCase{"start_server", [](const Adb& a) { return start_adb_server(a); }, {}, {"start-server"}, "", true},
        CommandCase{"kill_server", [](const Adb& a) { return kill_adb_server(a); }, {}, {"kill-server"}, "", true}),
    [](const auto& tc) { return tc.param.name; });

TEST_F(AdbOnWindows, DevicesAndInfoReadEveryRun) {
  phone("devices", "List of devices attached\r\nR1 device usb:1-1 model:Pixel_8\r\nR2 unauthorized\r\n\r\n");
  phone("props/ro.product.model", "Pixel 8\r\n");
  phone("props/ro.build.version.release", "14\n");
  phone("battery", "Current Battery Service state:\n  AC powered: false\n  level: 85\n  scale: 100\n");
  auto devices = get_adb_devices(adb());
  ASSERT_TRUE(devices) << devices.error().to_string();
  EXPECT_EQ(*devices, (std::vector<AdbDevice>{{"R1", "device", "Pixel_8"}, {"R2", "unauthorized", std::nullopt}}));
  auto info = get_device_info(adb(), "R1");
  ASSERT_TRUE(info) << info.error().to_string();
  EXPECT_EQ(device_info_json(*info).dump(),
            R"({"android_version":"14","battery_level":85,"model":"Pixel 8","serial":"R1"})");
  std::vector<json> argv;
  for (const auto& call : calls()) argv.push_back(call["argv"]);
  EXPECT_EQ(argv, (std::vector<json>{{"devices", "-l"},
                                     {"-s", "R1", "shell", "getprop", "ro.product.model"},
                                     {"-s", "R1", "shell", "getprop", "ro.build.version.release"},
                                     {"-s", "R1", "shell", "dumpsys", "battery"}}));
}

TEST_F(AdbOnWindows, ThePairingCodeReachesStdinUnchangedAndOnlyThere) {
  // Quotes, a percent pair and a caret: what a command line or cmd.exe would change.
  const std::string code = "\" & %PATH% ^| 'x' \\\"";
  phone("pairing_code", code);
  auto paired = pair_wireless_device(adb(), "10.0.0.2", 37001, code);
  ASSERT_TRUE(paired) << paired.error().to_string();
  EXPECT_EQ(*paired, "Device paired successfully");
  auto seen = calls();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["stdin"], code + "\n");
  EXPECT_EQ(seen[0]["argv"], json({"pair", "10.0.0.2:37001"}));

  auto refused = pair_wireless_device(adb(), "10.0.0.2", 37001, "123456");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(), "Pairing failed: Failed: Wrong password or connection was dropped.");
}

TEST_F(AdbOnWindows, AHangingAdbEndsAtTheLimitWithNothingLeftRunning) {
  phone("scenario", "hang devices\n");
  Adb hung = adb();
  hung.time_limit = std::chrono::milliseconds(500);
  const auto started = std::chrono::steady_clock::now();
  auto devices = get_adb_devices(hung);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  ASSERT_FALSE(devices);
  EXPECT_TRUE(devices.error().to_string().starts_with("Failed to run adb: ")) << devices.error().to_string();
  EXPECT_TRUE(devices.error().to_string().ends_with("(os error 1460)")) << devices.error().to_string();
  const auto seen = calls();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(platform::process_exists(seen[0]["pid"].get<std::uint32_t>())) << "the hanging adb still runs";
}

// A missing adb is named as missing at once; it is no run that timed out.
TEST_F(AdbOnWindows, AMissingAdbIsReportedBeforeAnythingRuns) {
  fs::remove_all(resources_.path() / "tools");
  const auto started = std::chrono::steady_clock::now();
  auto devices = get_adb_devices(adb());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  ASSERT_FALSE(devices);
  EXPECT_EQ(devices.error().to_string(), "Resource not found: adb.exe");
  EXPECT_TRUE(calls().empty());
}

// A program of wine's host system as adb.exe (as a build tree's product folder once held, with
// this machine's adb): wine starts it with no process to wait on. That is no Windows program,
// as Windows itself would answer, and never a run that timed out.
TEST_F(AdbOnWindows, AnAdbThatWineStartsAsAHostProgramIsRefusedNotTimedOut) {
  fs::remove(shipped_);
  fs::copy_file("Z:\\bin\\true", shipped_);
  const auto started = std::chrono::steady_clock::now();
  auto devices = get_adb_devices(adb());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  ASSERT_FALSE(devices);
  const std::string text = devices.error().to_string();
  EXPECT_TRUE(text.starts_with("Failed to run adb: ")) << text;
  EXPECT_TRUE(text.ends_with("(os error 5)")) << text;
}

// Through the application: its resource folder named by MYKESTRIX_RESOURCE_DIR, its runtime
// copy in the user's temp folder (emptied first, so that this fake is the copy).
TEST_F(AdbOnWindows, TheApplicationListsDevicesAndNamesAMissingAdb) {
  const fs::path runtime = adb_runtime_dir();
  fs::remove_all(runtime);
  phone("devices", "List of devices attached\nR1 device model:Pixel_8\n");
  auto run = test::invoke({{"get_adb_devices", "{}"}, {"get_device_ip", R"({"serial":"R9"})"}},
                          {{"MYKESTRIX_RESOURCE_DIR", resources_.path().string()}});
  ASSERT_EQ(run.answers.size(), 2u) << run.out << run.err;
  EXPECT_EQ(run.answers[0], json({{"ok", {{{"serial", "R1"}, {"state", "device"}, {"model", "Pixel_8"}}}}}));
  EXPECT_EQ(run.answers[1], json({{"err", "Could not determine device IP address"}}));
  const auto seen = calls();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(fs::path(seen[0]["program"].get<std::string>()), runtime / "adb.exe");

  // Without the variable the resources are the program's own folder, which holds no adb: a
  // build tree's product folder (with this machine's adb, which wine starts as a host program)
  // is never meant on Windows.
  fs::remove_all(runtime);
  const auto started = std::chrono::steady_clock::now();
  auto missing = test::run_invoke({.args = {"--timeout", "60000", "get_adb_devices", "{}", "start_adb_server", "{}"},
                                   .env_remove = {"MYKESTRIX_RESOURCE_DIR"}});
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  ASSERT_EQ(missing.answers.size(), 2u) << missing.out << missing.err;
  for (const auto& answer : missing.answers) EXPECT_EQ(answer, json({{"err", "Resource not found: adb.exe"}}));
  EXPECT_EQ(calls().size(), 2u) << "nothing ran";
  fs::remove_all(runtime);
}

// The real kxmirror.exe started as the cast, beside the fake adb; stopping the cast ends the
// client and the adb run it was waiting for, where taskkill ends trees (/T). wine 8's taskkill
// refuses /T: there the stop must fail with its text and keep the cast, and the tree's end is
// left to the Linux test with the shipped taskkill.
TEST_F(AdbOnWindows, ACastOfTheRealClientStartsAndItsStopEndsTheTree_NotShownUnderWineWhoseTaskkillLacksTreeMode) {
  const fs::path client_dir = shipped_.parent_path();
  fs::copy_file(MK_KXMIRROR, client_dir / "kxmirror.exe");
  write(client_dir / "kxmirror-server", "server");
  phone("scenario", "hang push\nhang devices\nhang start-server\nhang version\n");
  CastState state;
  CastOptions options;
  options.serial = "R1";
  auto pid = launch_mirror_client(resources_.path(), options, state);
  ASSERT_TRUE(pid) << pid.error().to_string();
  const bool called = test::wait_until([&] { return !calls().empty(); }, std::chrono::seconds(20));
  if (!called) (void)platform::kill_process(*pid);
  ASSERT_TRUE(called) << "the client never ran adb";
  const auto first = calls()[0];
  const auto adb_pid = first["pid"].get<std::uint32_t>();
  EXPECT_EQ(fs::path(first["program"].get<std::string>()), shipped_) << "the client runs the adb beside it";
  EXPECT_TRUE(platform::process_exists(adb_pid));
  EXPECT_EQ(cast_status_json(get_cast_status(state)).dump(), R"({"running":true,"pid":)" + std::to_string(*pid) + "}");

  auto stopped = stop_cast(state, std::nullopt);
  if (!stopped && stopped.error().to_string().find("Usage: taskkill [/?] [/f] [/im ProcessName | /pid ProcessID]") !=
                      std::string::npos) {
    EXPECT_TRUE(stopped.error().to_string().starts_with("Failed to stop cast: ")) << stopped.error().to_string();
    EXPECT_EQ(get_cast_status(state).pid, *pid) << "a failed stop keeps the cast";
    (void)platform::kill_process(adb_pid);
    (void)platform::kill_process(*pid);
    GTEST_SKIP() << "wine's taskkill has no /T, so the tree's end cannot be shown here (the failed stop kept "
                    "the cast): "
                 << stopped.error().to_string();
  }
  ASSERT_TRUE(stopped) << stopped.error().to_string();
  EXPECT_EQ(*stopped, "Cast stopped (PID " + std::to_string(*pid) + ")");
  EXPECT_TRUE(test::wait_until([&] { return !platform::process_exists(*pid) && !platform::process_exists(adb_pid); },
                               std::chrono::seconds(10)))
      << "the client or its adb still runs";
  EXPECT_FALSE(get_cast_status(state).running);
  EXPECT_EQ(*stop_cast(state, std::nullopt), "No active cast found");
  (void)platform::kill_process(adb_pid);
  (void)platform::kill_process(*pid);
}

// The cast commands through the application: start_cast starts the real client from the
// resource folder, which runs the adb beside it, and the status names that client. The client
// writes to the application's own output, so the run ends once the client has: ending the adb
// it waits for ends it.
TEST_F(AdbOnWindows, TheApplicationStartsACastOfTheRealClientAndReportsIt) {
  const fs::path client_dir = shipped_.parent_path();
  fs::copy_file(MK_KXMIRROR, client_dir / "kxmirror.exe");
  write(client_dir / "kxmirror-server", "server");
  phone("scenario", "hang push\nhang devices\nhang start-server\nhang version\n");
  auto running = std::async(std::launch::async, [&] {
    return test::invoke({{"start_cast", R"({"options":{"serial":"R1"}})"},
                         {"get_cast_status", "{}"},
                         {"start_cast", R"({"options":{"serial":"R1"}})"}},
                        {{"MYKESTRIX_RESOURCE_DIR", resources_.path().string()}});
  });
  const bool called = test::wait_until([&] { return !calls().empty(); }, std::chrono::seconds(20));
  if (called) (void)platform::kill_process(calls()[0]["pid"].get<std::uint32_t>());
  ASSERT_EQ(running.wait_for(std::chrono::seconds(60)), std::future_status::ready)
      << "the client outlived its adb by a minute";
  const auto run = running.get();
  ASSERT_TRUE(called) << "the client never ran adb: " << run.out << run.err;
  EXPECT_EQ(fs::path(calls()[0]["program"].get<std::string>()), shipped_) << "the client runs the adb beside it";
  ASSERT_EQ(run.answers.size(), 3u) << run.out << run.err;
  ASSERT_TRUE(run.answers[0].contains("ok")) << run.answers[0].dump();
  const auto pid = run.answers[0]["ok"]["pid"].get<std::uint32_t>();
  EXPECT_EQ(run.answers[1], json({{"ok", {{"running", true}, {"pid", pid}}}}));
  EXPECT_EQ(run.answers[2], json({{"err", "Cast is already running (PID " + std::to_string(pid) + ")"}}));
}

}  // namespace
}  // namespace mykestrix::android
