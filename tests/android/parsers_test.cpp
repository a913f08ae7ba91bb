// Reading adb's and the mirroring client's output.
#include <gtest/gtest.h>

#include "android/adb_commands.h"
#include "android/listings.h"

namespace mykestrix::android {
namespace {

using nlohmann::ordered_json;

TEST(Lines, CutAtLineFeedsWithOneCarriageReturnRemoved) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(split_lines("a\r\nb\n\nc"), (V{"a", "b", "", "c"}));
  EXPECT_EQ(split_lines("a\n"), (V{"a"}));
  EXPECT_EQ(split_lines("a\r\r\n"), (V{"a\r"}));
  EXPECT_EQ(split_tokens(" a\u3000b\t c "), (V{"a", "b", "c"}));
}

TEST(AdbDevices, EveryLineButTheHeadingWithTwoTokens) {
  const std::string out =
      "List of devices attached\n"
      "emulator-5554 device product:demo model:Demo_Phone device:demo transport_id:1\r\n"
      "ABC123\tunauthorized usb:1-1 transport_id:2\n"
      "lonely\n"
      "\n"
      "10.0.0.2:5555 offline model:model:X\n";
  const std::vector<AdbDevice> expected{{"emulator-5554", "device", "Demo_Phone"},
                                        {"ABC123", "unauthorized", std::nullopt},
                                        {"10.0.0.2:5555", "offline", "X"}};
  EXPECT_EQ(parse_adb_devices(out), expected);
  EXPECT_TRUE(parse_adb_devices("List of devices attached\n\n").empty());
  EXPECT_TRUE(parse_adb_devices("R1 device\n").empty()) << "the first line is never a device";
  EXPECT_EQ(adb_devices_json(expected).dump(), R"([{"serial":"emulator-5554","state":"device","model":"Demo_Phone"},)"
                                               R"({"serial":"ABC123","state":"unauthorized","model":null},)"
                                               R"({"serial":"10.0.0.2:5555","state":"offline","model":"X"}])");
}

struct TextCase {
  std::string name;
  std::string out;
  std::optional<std::string> ip;
  std::uint32_t battery;
};

class DeviceOutput : public ::testing::TestWithParam<TextCase> {};

TEST_P(DeviceOutput, GivesTheAddressAndTheLevel) {
  EXPECT_EQ(parse_device_ip(GetParam().out), GetParam().ip);
  EXPECT_EQ(parse_battery_level(GetParam().out), GetParam().battery);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceOutput,
    ::testing::Values(TextCase{"route_line", "192.168.1.0/24 dev wlan0 proto kernel scope link src 192.168.1.42\n",
                               "192.168.1.42", 0},
                      TextCase{"src_last_is_passed_over", "a dev wlan0 src\nb src 10.0.0.9 x\n", "10.0.0.9", 0},
                      TextCase{"srcless_word_does_not_count", "x dev wlan0 source 1.2.3.4\n", std::nullopt, 0},
                      TextCase{"battery_level", "Current Battery Service state:\n  level: 85\n  scale: 100\n",
                               std::nullopt, 85},
                      TextCase{"negative_level", "  level: -1\n", std::nullopt, 0},
                      TextCase{"plus_sign_and_second_colon", "  level: +42: extra\n", std::nullopt, 42},
                      TextCase{"only_first_level_line", "  level: x\n  level: 50\n", std::nullopt, 0}),
    [](const auto& tc) { return tc.param.name; });

TEST(DeviceInfo, KeysInByteOrder) {
  EXPECT_EQ(device_info_json({"14", 85, "Pixel", "R1"}).dump(),
            R"({"android_version":"14","battery_level":85,"model":"Pixel","serial":"R1"})");
}

TEST(Listings, PassTheLinesEachListingKeeps) {
  const std::string out =
      "INFO: kxmirror 4.0\n"
      "[server] INFO: List of displays:\n"
      "    --display-id=0    (1080x2400)\n"
      "   * hidden\n"
      "\n"
      "    --camera-id=0    (back, 4000x3000)\n";
  EXPECT_EQ(listing_json(Listing::Displays, out).dump(),
            R"j([{"id":"[server] INFO: List of displays:"},{"id":"--display-id=0    (1080x2400)"}])j");
  EXPECT_EQ(listing_json(Listing::Cameras, out).size(), 4u);
  EXPECT_EQ(listing_json(Listing::Apps, out),
            ordered_json::array({"INFO: kxmirror 4.0", "[server] INFO: List of displays:",
                                 "--display-id=0    (1080x2400)", "--camera-id=0    (back, 4000x3000)"}));
  EXPECT_EQ(listing_json(Listing::Displays, "no such lines\n"), ordered_json::array());
  EXPECT_EQ(listing_json(Listing::Encoders, "").dump(), R"({"encoders":""})");
  EXPECT_EQ(listing_json(Listing::Encoders, " a\n").dump(), R"({"encoders":" a\n"})");
}

}  // namespace
}  // namespace mykestrix::android
