// The adb client against the fake adb: device choice, command lines, output parsing, failures
// to start, and interruption of a hanging call.

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "adb/adb.h"
#include "test_support.h"

namespace {

using namespace kxmirror;
using kxtest::fake_phone;
using kxtest::log_capture;
using strings = std::vector<std::string>;

const char* const DEVICES_HEADER = "List of devices attached\n";

struct select_case {
  const char* name;
  std::string devices;
  vl_adb_device_selector selector;
  std::optional<std::string> serial;  // chosen, or none
  strings messages;                   // log lines expected
};

class SelectDevice : public ::testing::TestWithParam<select_case> {};

TEST_P(SelectDevice, ChoosesExactlyOneOrSaysWhyNot) {
  const select_case& c = GetParam();
  log_capture logs;
  fake_phone phone;
  phone.devices(DEVICES_HEADER + c.devices);
  ASSERT_TRUE(vl_adb_init());
  std::optional<vl_adb_device> device = vl_adb_select_device(nullptr, c.selector, 0);
  vl_adb_destroy();
  EXPECT_EQ(device ? std::optional<std::string>(device->serial) : std::nullopt, c.serial);
  for (const std::string& m : c.messages) {
    EXPECT_TRUE(logs.contains(m)) << "missing: " << m << "\ngot:\n" << kxtest::join(logs.lines(), "\n");
  }
  EXPECT_EQ(phone.calls(), (std::vector<strings>{{"devices", "-l"}}));
}

const std::string TWO_DEVICES =
    "0123456789abcdef       device usb:1-1 product:p model:Phone_A device:d\n"
    "192.168.1.7:5555       device product:q model:Tablet_B device:e\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, SelectDevice,
    ::testing::Values(
        select_case{"AnyWithOne",
                    "0123456789abcdef device model:X\n",
                    {},
                    "0123456789abcdef",
                    {"INFO: ADB device found:", "INFO:     -->   (usb)  0123456789abcdef                device  X"}},
        select_case{"AnyWithTwo",
                    TWO_DEVICES,
                    {},
                    std::nullopt,
                    {"ERROR: Multiple (2) ADB devices:",
                     "ERROR:     -->   (usb)  0123456789abcdef                device  Phone_A",
                     "ERROR:     --> (tcpip)  192.168.1.7:5555                device  Tablet_B",
                     "ERROR: Select a device via -s (--serial), -d (--select-usb) or -e "
                     "(--select-tcpip)"}},
        select_case{"UsbOnly", TWO_DEVICES, {VL_ADB_DEVICE_SELECT_USB, nullptr}, "0123456789abcdef", {}},
        select_case{"TcpipOnly", TWO_DEVICES, {VL_ADB_DEVICE_SELECT_TCPIP, nullptr}, "192.168.1.7:5555", {}},
        select_case{"TcpipTakesTheEmulator",
                    "0123456789abcdef device\nemulator-5554 device\n",
                    {VL_ADB_DEVICE_SELECT_TCPIP, nullptr},
                    "emulator-5554",
                    {}},
        select_case{"AddressWithoutPortSelectsItsDevice",
                    TWO_DEVICES,
                    {VL_ADB_DEVICE_SELECT_SERIAL, "192.168.1.7"},
                    "192.168.1.7:5555",
                    {}},
        select_case{"OtherPortDoesNotSelect",
                    TWO_DEVICES,
                    {VL_ADB_DEVICE_SELECT_SERIAL, "192.168.1.7:5556"},
                    std::nullopt,
                    {"ERROR: Could not find ADB device 192.168.1.7:5556:",
                     "ERROR:           (usb)  0123456789abcdef                device  Phone_A"}},
        select_case{"NoUsbDevice",
                    "192.168.1.7:5555 device\n",
                    {VL_ADB_DEVICE_SELECT_USB, nullptr},
                    std::nullopt,
                    {"ERROR: Could not find any ADB device over USB:"}},
        select_case{"OfflineEmulator",
                    "emulator-5554 offline\n",
                    {VL_ADB_DEVICE_SELECT_SERIAL, "emulator-5554"},
                    std::nullopt,
                    {"ERROR: Device could not be connected (state=offline)"}},
        select_case{
            "Unauthorized",
            "0123456789abcdef unauthorized usb:1-1\n",
            {},
            std::nullopt,
            {"ERROR: Device is unauthorized:", "ERROR: A popup should open on the device to request authorization."}},
        select_case{"Empty", "", {}, std::nullopt, {"ERROR: Could not find any ADB device"}}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(Adb, OutputWithoutDeviceListHeaderCannotBeListed) {
  log_capture logs;
  fake_phone phone;
  phone.devices("error: protocol fault (couldn't read status): Success\n");
  vl_adb_init();
  EXPECT_FALSE(vl_adb_select_device(nullptr, {}, 0));
  vl_adb_destroy();
  EXPECT_TRUE(logs.contains("ERROR: Could not list ADB devices"));
}

TEST(Adb, MissingProgramSaysCommandNotFoundWithTheHint) {
  log_capture logs;
  setenv("ADB", "/nonexistent/dir/adb", 1);
  vl_adb_init();
  EXPECT_FALSE(vl_adb_start_server(nullptr, 0));
  vl_adb_destroy();
  unsetenv("ADB");
  EXPECT_TRUE(logs.contains("ERROR: Command not found: [/nonexistent/dir/adb], [start-server]"));
  EXPECT_TRUE(
      logs.contains("ERROR: (make 'adb' accessible from your PATH or define its "
                    "fullpath in the ADB environment variable)"));
  EXPECT_TRUE(logs.contains("ERROR: Could not execute \"adb start-server\""));
}

TEST(Adb, AdbPathWithSpacesRuns) {
  log_capture logs;
  fake_phone phone;
  kxtest::fs::path dir = phone.state() / "Program Files" / "platform tools";
  kxtest::fs::create_directories(dir);
  kxtest::fs::copy_file(FAKE_ADB_PATH, dir / "adb");
  setenv("ADB", (dir / "adb").c_str(), 1);
  vl_adb_init();
  EXPECT_TRUE(vl_adb_start_server(nullptr, 0));
  vl_adb_destroy();
  EXPECT_TRUE(logs.contains("DEBUG: Using adb: " + (dir / "adb").string()));
  EXPECT_EQ(phone.calls(), (std::vector<strings>{{"start-server"}}));
}

TEST(Adb, NonZeroExitIsAFailureWithItsValue) {
  log_capture logs;
  fake_phone phone;
  phone.scenario("fail push");
  vl_adb_init();
  EXPECT_FALSE(vl_adb_push(nullptr, "FAKE0001", "/nonexistent", "/data/x", VL_ADB_NO_STDERR));
  EXPECT_FALSE(vl_adb_push(nullptr, "FAKE0001", "/nonexistent", "/data/x", VL_ADB_NO_STDERR | VL_ADB_NO_LOGERR));
  vl_adb_destroy();
  EXPECT_EQ(logs.starting_with("ERROR: \"adb push\" returned with value 1").size(), 1u);
}

TEST(Adb, ConnectFailsOnAFailureLineEvenWithExitCodeZero) {
  log_capture logs;
  fake_phone phone;
  phone.scenario("connect_output failed to connect to '192.168.1.9:5555': Connection refused");
  vl_adb_init();
  kxtest::fd_capture err(2);
  bool ok = vl_adb_connect(nullptr, "192.168.1.9:5555", 0);
  std::string printed = err.finish();
  vl_adb_destroy();
  EXPECT_FALSE(ok);
  EXPECT_EQ(printed, "failed to connect to '192.168.1.9:5555': Connection refused\n");
}

TEST(Adb, ConnectAcceptsConnectedAndAlreadyConnected) {
  fake_phone phone;
  vl_adb_init();
  EXPECT_TRUE(vl_adb_connect(nullptr, "192.168.1.9:5555", 0));
  phone.scenario("connect_output already connected to 192.168.1.9:5555");
  EXPECT_TRUE(vl_adb_connect(nullptr, "192.168.1.9:5555", 0));
  vl_adb_destroy();
}

TEST(Adb, GetpropCutsAtTheFirstBlankOrLineEnd) {
  fake_phone phone;
  phone.prop("ro.product.model", "Pixel 8\r\n");
  phone.prop("service.adb.tcp.port", "5555\n");
  vl_adb_init();
  EXPECT_EQ(vl_adb_getprop(nullptr, "FAKE0001", "ro.product.model", 0), "Pixel");
  EXPECT_EQ(vl_adb_getprop(nullptr, "FAKE0001", "service.adb.tcp.port", 0), "5555");
  EXPECT_EQ(vl_adb_getprop(nullptr, "FAKE0001", "unset.prop", 0), "");
  vl_adb_destroy();
  EXPECT_EQ(phone.calls()[0], (strings{"-s", "FAKE0001", "shell", "getprop", "ro.product.model"}));
}

TEST(Adb, DeviceIpComesFromTheWlanRoute) {
  fake_phone phone;
  phone.write("ip_route",
              "10.0.0.0/8 dev rmnet0 proto kernel scope link src 10.0.0.2\n"
              "192.168.1.0/24 dev wlan0 proto kernel scope link src 192.168.1.5\n");
  vl_adb_init();
  EXPECT_EQ(vl_adb_get_device_ip(nullptr, "FAKE0001", 0), "192.168.1.5");
  vl_adb_destroy();
  EXPECT_EQ(phone.calls()[0], (strings{"-s", "FAKE0001", "shell", "ip", "route"}));
}

TEST(Adb, TunnelCommandLines) {
  fake_phone phone;
  vl_adb_init();
  EXPECT_TRUE(vl_adb_reverse(nullptr, "S1", "kxmirror_0000002a", 27183, 0));
  EXPECT_TRUE(vl_adb_reverse_remove(nullptr, "S1", "kxmirror_0000002a", 0));
  EXPECT_TRUE(vl_adb_forward(nullptr, "S1", 27184, "kxmirror_0000002a", 0));
  EXPECT_TRUE(vl_adb_forward_remove(nullptr, "S1", 27184, 0));
  EXPECT_TRUE(vl_adb_tcpip(nullptr, "S1", 5555, VL_ADB_NO_STDOUT));
  EXPECT_TRUE(vl_adb_install(nullptr, "S1", phone.server_file().c_str(), VL_ADB_SILENT));
  vl_adb_destroy();
  std::vector<strings> calls = phone.calls();
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0], (strings{"-s", "S1", "reverse", "localabstract:kxmirror_0000002a", "tcp:27183"}));
  EXPECT_EQ(calls[1], (strings{"-s", "S1", "reverse", "--remove", "localabstract:kxmirror_0000002a"}));
  EXPECT_EQ(calls[2], (strings{"-s", "S1", "forward", "tcp:27184", "localabstract:kxmirror_0000002a"}));
  EXPECT_EQ(calls[3], (strings{"-s", "S1", "forward", "--remove", "tcp:27184"}));
  EXPECT_EQ(calls[4], (strings{"-s", "S1", "tcpip", "5555"}));
  EXPECT_EQ(calls[5], (strings{"-s", "S1", "install", "-r", phone.server_file().string()}));
}

TEST(Adb, SocketNameTooLongIsRefusedBeforeRunningAdb) {
  log_capture logs;
  fake_phone phone;
  std::string name(120, 'n');
  vl_adb_init();
  EXPECT_FALSE(vl_adb_reverse(nullptr, "S1", name.c_str(), 27183, 0));
  EXPECT_FALSE(vl_adb_reverse_remove(nullptr, "S1", name.c_str(), 0));
  vl_adb_destroy();
  EXPECT_TRUE(logs.contains("ERROR: Could not write socket name"));
  EXPECT_TRUE(logs.contains("ERROR: Device socket name too long"));
  EXPECT_TRUE(phone.calls().empty());
}

TEST(Adb, InterruptedHangingDeviceListReturnsWithinASecondAndLeavesNoProcess) {
  log_capture logs;
  fake_phone phone;
  phone.scenario("hang devices");
  vl_adb_init();
  vl_intr intr;
  vl_intr_init(&intr);
  std::thread interrupter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    vl_intr_interrupt(&intr);
  });
  auto t0 = std::chrono::steady_clock::now();
  std::optional<vl_adb_device> device = vl_adb_select_device(&intr, {}, 0);
  auto took = std::chrono::steady_clock::now() - t0;
  interrupter.join();
  vl_intr_destroy(&intr);
  vl_adb_destroy();
  EXPECT_FALSE(device);
  EXPECT_LT(took, std::chrono::milliseconds(1300));  // 300 ms before the interruption
  EXPECT_TRUE(kxtest::child_pids().empty()) << "the adb process was left behind";
  EXPECT_TRUE(logs.contains("ERROR: Could not list ADB devices"));
}

}  // namespace
