// Reading CastOptions from the page's JSON, and the mirroring client's command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "android/cast_options.h"

namespace mykestrix::android {
namespace {

using nlohmann::json;

TEST(CastOptions, AnEmptyObjectAndAnEmptyArrayGiveTheDefaults) {
  CastOptions defaults;
  EXPECT_EQ(defaults.max_size, 1920u);
  EXPECT_EQ(defaults.bit_rate, 8u);
  EXPECT_EQ(defaults.max_fps, 60u);
  EXPECT_EQ(defaults.rotation, 0u);
  EXPECT_TRUE(defaults.stay_awake);
  EXPECT_FALSE(defaults.serial);
  EXPECT_EQ(read_cast_options(json::object()), defaults);
  EXPECT_EQ(read_cast_options(json::array()), defaults);
}

// An array of `size` elements that each field's kind accepts: nulls, and false for the flags.
json valid_array(std::size_t size) {
  std::vector<json> all(size, nullptr);
  for (std::size_t i : {5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 22u, 33u, 34u, 41u, 42u, 43u, 44u, 45u, 46u, 50u, 52u})
    all[i] = false;
  return all;
}

struct ReadCase {
  std::string name;
  json value;
  std::string error;  // empty: read succeeds
};

class CastOptionsRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CastOptionsRead, AcceptsOrRefusesWithTheReadersText) {
  auto read = read_cast_options(GetParam().value);
  if (GetParam().error.empty()) {
    EXPECT_TRUE(read) << read.error();
  } else {
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), GetParam().error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CastOptionsRead,
    ::testing::Values(
        ReadCase{"stay_awake_null", {{"stay_awake", nullptr}}, "invalid type: null, expected a boolean"},
        ReadCase{"negative_window_x", {{"window_x", -40}}, ""},
        ReadCase{"negative_window_width", {{"window_width", -40}}, "invalid value: integer `-40`, expected u32"},
        ReadCase{"float_bit_rate", {{"bit_rate", 8.0}}, "invalid type: floating point `8.0`, expected u32"},
        ReadCase{"largest_u32", {{"max_size", 4294967295u}}, ""},
        ReadCase{"beyond_u32", {{"max_size", 4294967296u}}, "invalid value: integer `4294967296`, expected u32"},
        ReadCase{
            "window_y_below_i32", {{"window_y", -2147483649LL}}, "invalid value: integer `-2147483649`, expected i32"},
        ReadCase{"number_as_serial", {{"serial", 5}}, "invalid type: integer `5`, expected a string"},
        ReadCase{"unknown_key_skipped", {{"no_such_option", {1, 2}}}, ""},
        ReadCase{"null_flag_in_array", json::array({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}),
                 "invalid type: null, expected a boolean"},
        ReadCase{"array_of_54", valid_array(54), "invalid length 54, expected fewer elements in array"},
        ReadCase{"string", "x", "invalid type: string \"x\", expected struct CastOptions"},
        ReadCase{"null", nullptr, "invalid type: null, expected struct CastOptions"}),
    [](const auto& tc) { return tc.param.name; });

TEST(CastOptions, NullsAndEmptyTextsAreKeptApart) {
  auto read = read_cast_options({{"max_size", nullptr}, {"serial", ""}, {"stay_awake", false}});
  ASSERT_TRUE(read) << read.error();
  EXPECT_FALSE(read->max_size);
  EXPECT_EQ(read->serial, "");
  EXPECT_FALSE(read->stay_awake);
}

TEST(CastOptions, AnArrayFillsFieldsByPosition) {
  auto read = read_cast_options(json::array({"R1", 1080}));
  ASSERT_TRUE(read) << read.error();
  CastOptions expected;
  expected.serial = "R1";
  expected.max_size = 1080;
  EXPECT_EQ(*read, expected);
  // The last position is force_adb_forward.
  json all = valid_array(53);
  all[52] = true;
  auto full = read_cast_options(all);
  ASSERT_TRUE(full) << full.error();
  EXPECT_TRUE(full->force_adb_forward);
  EXPECT_FALSE(full->max_size);
}

struct ArgsCase {
  std::string name;
  json options;
  std::vector<std::string> args;
};

class MirrorClientArgs : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(MirrorClientArgs, FollowTheOptionsInOrder) {
  auto options = read_cast_options(GetParam().options);
  ASSERT_TRUE(options) << options.error();
  EXPECT_EQ(mirror_client_args(*options), GetParam().args);
}

const std::vector<std::string> BASE{"-m", "1920", "-b", "8M", "--max-fps", "60"};

std::vector<std::string> with(std::vector<std::string> head, std::vector<std::string> tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MirrorClientArgs,
    ::testing::Values(
        ArgsCase{"serial_only", {{"serial", "R1"}}, with(with({"-s", "R1"}, BASE), {"-w"})},
        ArgsCase{"tcpip_wins_over_serial",
                 {{"serial", "R1"}, {"tcpip", "10.0.0.2:5555"}, {"stay_awake", false}},
                 with({"--tcpip=10.0.0.2:5555"}, BASE)},
        ArgsCase{"empty_tcpip", {{"tcpip", ""}, {"stay_awake", false}}, with({"--tcpip"}, BASE)},
        ArgsCase{"no_device_no_size", {{"max_size", nullptr}, {"stay_awake", false}}, {"-b", "8M", "--max-fps", "60"}},
        ArgsCase{"rotation_before_display_orientation",
                 {{"rotation", 3}, {"display_orientation", 180}, {"stay_awake", false}},
                 with(BASE, {"--display-orientation", "270", "--display-orientation", "180"})},
        ArgsCase{"zero_orientations_add_nothing",
                 {{"rotation", 0}, {"display_orientation", 0}, {"stay_awake", false}},
                 BASE},
        ArgsCase{"new_display_forms",
                 {{"new_display", "1920x1080"}, {"stay_awake", false}},
                 with(BASE, {"--new-display=1920x1080"})},
        ArgsCase{"empty_new_display", {{"new_display", ""}, {"stay_awake", false}}, with(BASE, {"--new-display"})},
        ArgsCase{"signed_window_position",
                 {{"window_x", -40}, {"window_y", 7}, {"stay_awake", false}},
                 with(BASE, {"--window-x", "-40", "--window-y", "7"})},
        ArgsCase{"empty_text_passed_as_argument",
                 {{"window_title", ""}, {"stay_awake", false}},
                 with(BASE, {"--window-title", ""})},
        ArgsCase{"view_only_leaves_out_stay_awake",
                 {{"serial", "R1"}, {"no_control", true}},
                 with(with({"-s", "R1"}, BASE), {"-n"})},
        ArgsCase{"otg_leaves_out_stay_awake", {{"otg_mode", true}}, with(BASE, {"--otg"})},
        ArgsCase{"flags_in_order",
                 {{"force_adb_forward", true},
                  {"no_audio", true},
                  {"show_touches", true},
                  {"turn_screen_off", true},
                  {"time_limit", 30},
                  {"audio_bit_rate", "128K"}},
                 with(BASE, {"--no-audio", "--audio-bit-rate", "128K", "-w", "-t", "-S", "--time-limit", "30",
                             "--force-adb-forward"})}),
    [](const auto& tc) { return tc.param.name; });

}  // namespace
}  // namespace mykestrix::android
