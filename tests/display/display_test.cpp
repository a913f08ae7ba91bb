// Display information over the displays of a test machine profile.
#include <gtest/gtest.h>

#include "hardware/inventory/display_info.h"
#include "tests/support/test_machine.h"

namespace mykestrix::hardware {
namespace {

using nlohmann::json;

std::string answer() {
  auto info = get_display_info();
  if (!info) return "error: " + info.error();
  return info->dump();
}

TEST(DisplayDiagonal, WholeInchesHalfAwayFromZero) {
  const std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t>> cases{
      {344, 194, 16},   {527, 296, 24}, {0, 0, 0},  {344, 215, 16}, {597, 336, 27},
      {-344, -194, 16}, {0, 127, 5},    {0, 13, 1}, {0, 12, 0},     {2147483647, 2147483647, 119566949}};
  for (const auto& [w, h, inches] : cases) EXPECT_EQ(diagonal_inches(w, h), inches) << w << " x " << h;
}

TEST(DisplayProfile, ListsEveryDisplayInOrderWithItsDiagonal) {
  test::TestMachine machine;
  machine.write_file("displays.json", json{{"displays",
                                            {{{"name", "Generic PnP Monitor"},
                                              {"width", 2560},
                                              {"height", 1600},
                                              {"width_mm", 344},
                                              {"height_mm", 215},
                                              {"frequency", 165.0},
                                              {"is_primary", true},
                                              {"scale", 150}},
                                             {{"name", "DELL U2720Q"},
                                              {"width", 3840},
                                              {"height", 2160},
                                              {"x", -3840},
                                              {"y", 120},
                                              {"width_mm", 597},
                                              {"height_mm", 336},
                                              {"frequency", 59.951},
                                              {"is_primary", false}}}}}
                                          .dump());
  EXPECT_EQ(answer(),
            R"({"monitors":[{"name":"Generic PnP Monitor","width":2560,"height":1600,"width_mm":344,"height_mm":215,)"
            R"("frequency":165.0,"is_primary":true,"diagonal":16},{"name":"DELL U2720Q","width":3840,"height":2160,)"
            R"("width_mm":597,"height_mm":336,"frequency":59.951,"is_primary":false,"diagonal":27}]})");
  auto displays = platform::query_displays();
  ASSERT_TRUE(displays);
  EXPECT_FLOAT_EQ((*displays)[0].scale_factor, 1.5F);
  EXPECT_FLOAT_EQ((*displays)[1].scale_factor, 1.0F);
  // The desktop position: absent means the desktop's origin; a display left of the primary
  // one has a negative x.
  EXPECT_EQ((*displays)[0].x, 0);
  EXPECT_EQ((*displays)[0].y, 0);
  EXPECT_EQ((*displays)[1].x, -3840);
  EXPECT_EQ((*displays)[1].y, 120);
}

TEST(DisplayProfile, NoMonitorsAndFailures) {
  struct Case {
    std::string file;
    std::string answer;
  };
  const std::vector<Case> cases{
      {R"({"displays":[]})", R"({"monitors":[]})"},
      {R"({"error":"EnumDisplayMonitors failed"})", "error: Failed to get display info: EnumDisplayMonitors failed"},
      {"[1]", "error: Failed to get display info: displays.json is not a JSON object"},
      {R"({"displays":[{"name":"A","width":-1,"height":1,"width_mm":1,"height_mm":1,"frequency":60}]})",
       "error: Failed to get display info: displays.json: width is out of range"},
      {R"({"displays":[{"name":"A","width":1,"height":1,"width_mm":1,"height_mm":1}]})",
       "error: Failed to get display info: displays.json: frequency is not a number"},
      {R"({"displays":[{"name":"A","width":1,"height":1,"x":"left","width_mm":1,"height_mm":1,"frequency":60}]})",
       "error: Failed to get display info: displays.json: x is not an integer"},
      {R"({"displays":[{"name":"A","width":1,"height":1,"y":4294967296,"width_mm":1,"height_mm":1,"frequency":60}]})",
       "error: Failed to get display info: displays.json: y is out of range"},
  };
  for (const auto& c : cases) {
    test::TestMachine machine;
    machine.write_file("displays.json", c.file);
    EXPECT_EQ(answer(), c.answer) << c.file;
  }
}

}  // namespace
}  // namespace mykestrix::hardware
