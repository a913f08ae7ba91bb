// Table tests of the adb output parsers, the serial kinds and the shell-parameter check.

#include <gtest/gtest.h>

#include "adb/adb.h"
#include "adb/adb_parser.h"
#include "server.h"

namespace {

using namespace kxmirror;

struct device_case {
  const char* name;
  const char* output;
  bool valid;
  std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> devices;
};

class ParseDevices : public ::testing::TestWithParam<device_case> {};

TEST_P(ParseDevices, ReadsSerialStateAndModel) {
  const device_case& c = GetParam();
  std::optional<vl_adb_device_list> list = vl_adb_parse_devices(c.output);
  ASSERT_EQ(list.has_value(), c.valid);
  if (!c.valid) {
    return;
  }
  ASSERT_EQ(list->size(), c.devices.size());
  for (std::size_t i = 0; i < c.devices.size(); ++i) {
    EXPECT_EQ((*list)[i].serial, std::get<0>(c.devices[i]));
    EXPECT_EQ((*list)[i].state, std::get<1>(c.devices[i]));
    EXPECT_EQ((*list)[i].model, std::get<2>(c.devices[i]));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ParseDevices,
    ::testing::Values(device_case{"UsbAndTcpip",
                                  "List of devices attached\n"
                                  "0123456789abcdef       device usb:2-1 product:MyProduct model:MyModel "
                                  "device:MyDevice transport_id:1\n"
                                  "192.168.1.1:5555       device product:MyWifiProduct model:MyWifiModel "
                                  "device:MyWifiDevice transport_id:2\n"
                                  "\n",
                                  true,
                                  {{"0123456789abcdef", "device", "MyModel"},
                                   {"192.168.1.1:5555", "device", "MyWifiModel"}}},
                      device_case{"DaemonStartLines",
                                  "* daemon not running; starting now at tcp:5037\n"
                                  "* daemon started successfully\n"
                                  "List of devices attached\n"
                                  "* stray star line\n"
                                  "adb server version (41) doesn't match this client (39); killing...\n"
                                  "emulator-5554 device product:sdk model:sdk_phone device:generic\n",
                                  true,
                                  {{"emulator-5554", "device", "sdk_phone"}}},
                      device_case{"WindowsLineEndings",
                                  "List of devices attached\r\n"
                                  "0123456789abcdef\tdevice usb:2-1 product:p model:M_1 device:d\r\n"
                                  "\r\n",
                                  true,
                                  {{"0123456789abcdef", "device", "M_1"}}},
                      device_case{"UnauthorizedHasNoModel",
                                  "List of devices attached\n"
                                  "0123456789abcdef       unauthorized usb:1-1 transport_id:3\n",
                                  true,
                                  {{"0123456789abcdef", "unauthorized", std::nullopt}}},
                      device_case{"SerialWithBlanks",
                                  "List of devices attached\n"
                                  "adb-R5CT (2)._adb-tls-connect._tcp. device product:x model:Pixel_7 "
                                  "device:y transport_id:5\n",
                                  true,
                                  {{"adb-R5CT (2)._adb-tls-connect._tcp.", "device", "Pixel_7"}}},
                      device_case{"PlainListWithoutLongFields",
                                  "List of devices attached\n"
                                  "ABC offline\n"
                                  "DEF\tbootloader\n"
                                  "trailing-blanks device   \t \n",
                                  true,
                                  {{"ABC", "offline", std::nullopt},
                                   {"DEF", "bootloader", std::nullopt},
                                   {"trailing-blanks", "device", std::nullopt}}},
                      device_case{"LinesWithoutStateOrSerialAddNothing",
                                  "List of devices attached\n"
                                  "garbage line here\n"
                                  "device\n"
                                  "   device product:x\n"
                                  "\n",
                                  true,
                                  {}},
                      device_case{"PropertyNamedLikeAStateIsNotTheState",
                                  "List of devices attached\n"
                                  "XYZ device product:p model:m device:device transport_id:1\n",
                                  true,
                                  {{"XYZ", "device", "m"}}},
                      device_case{"EmptyList", "List of devices attached\n\n", true, {}},
                      device_case{"NoHeaderIsInvalid", "error: protocol fault\n", false, {}},
                      device_case{"EmptyOutputIsInvalid", "", false, {}}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

struct ip_case {
  const char* name;
  const char* output;
  std::optional<std::string> ip;
};

class ParseDeviceIp : public ::testing::TestWithParam<ip_case> {};

TEST_P(ParseDeviceIp, FindsTheWlanAddress) { EXPECT_EQ(vl_adb_parse_device_ip(GetParam().output), GetParam().ip); }

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ParseDeviceIp,
    ::testing::Values(
        ip_case{"Wlan", "192.168.1.0/24 dev wlan0 proto kernel scope link src 192.168.1.5\n", "192.168.1.5"},
        ip_case{"WlanAfterMobileData",
                "10.0.0.0/8 dev rmnet_data0 proto kernel scope link src 10.1.2.3 \n"
                "192.168.12.0/24 dev wlan1 proto kernel scope link src 192.168.12.34\r\n",
                "192.168.12.34"},
        ip_case{"OnlyMobileData", "10.0.0.0/8 dev rmnet_data0 proto kernel scope link src 10.1.2.3\n", std::nullopt},
        ip_case{"RunsOfSpaces", "192.168.1.0/24   dev  wlan0  proto kernel scope link  src   192.168.1.9\n",
                "192.168.1.9"},
        ip_case{"NoTrailingLineFeed", "192.168.1.0/24 dev wlan0 proto kernel scope link src 192.168.1.6",
                "192.168.1.6"},
        ip_case{"TooFewColumns", "192.168.1.0/24 dev wlan0 proto kernel scope link\n", std::nullopt},
        ip_case{"Empty", "", std::nullopt}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(DeviceType, FromTheSerialAlone) {
  const std::pair<const char*, vl_adb_device_type> cases[] = {
      {"0123456789abcdef", VL_ADB_DEVICE_TYPE_USB},
      {"192.168.1.7:5555", VL_ADB_DEVICE_TYPE_TCPIP},
      {"adb-R5CT._adb-tls-connect._tcp.", VL_ADB_DEVICE_TYPE_TCPIP},
      {"emulator-5554", VL_ADB_DEVICE_TYPE_EMULATOR},
      {"emulator", VL_ADB_DEVICE_TYPE_USB},
  };
  for (const auto& [serial, type] : cases) {
    EXPECT_EQ(vl_adb_device_get_type(serial), type) << serial;
  }
}

TEST(ArgvText, BracketsEachArgumentAndStopsBeforeTheLimit) {
  const char* argv[] = {"adb", "devices", "-l", nullptr};
  EXPECT_EQ(vl_adb_argv_to_string(argv), "[adb], [devices], [-l]");

  std::string big(600, 'x');
  const char* long_argv[] = {"adb", big.c_str(), big.c_str(), nullptr};
  std::string text = vl_adb_argv_to_string(long_argv);
  EXPECT_EQ(text, "[adb], [" + big + "]...");
  EXPECT_LE(text.size(), 1023u);
}

TEST(ServerParam, RefusesShellMetacharactersBlanksAndControlCharacters) {
  for (const char* ok :
       {"1224:1440:0:0", "profile=1,level=4096", "c2.exynos.h264@1", "/sdcard/x-y+z", "", "1920x1080/420"}) {
    EXPECT_TRUE(vl_server_param_is_safe(ok)) << ok;
  }
  std::string refused = " ;'\"*$?&`#\\|<>[]{}()!~\r\n\t\x01\x1f\x7f";
  for (char c : refused) {
    std::string value = std::string("a") + c + "b";
    EXPECT_FALSE(vl_server_param_is_safe(value.c_str())) << static_cast<int>(c);
  }
}

}  // namespace
