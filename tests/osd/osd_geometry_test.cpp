// Size and place of the on-screen display, and the notice as the page receives it.
#include <gtest/gtest.h>

#include "osd/osd_geometry.h"
#include "osd/osd_payload.h"

namespace mykestrix::osd {
namespace {

platform::DisplayInfo display(std::uint32_t w, std::uint32_t h, bool primary, float scale = 1.0F, std::int32_t x = 0,
                              std::int32_t y = 0) {
  platform::DisplayInfo d;
  d.width = w;
  d.height = h;
  d.is_primary = primary;
  d.scale_factor = scale;
  d.x = x;
  d.y = y;
  return d;
}

using Displays = std::expected<std::vector<platform::DisplayInfo>, std::string>;

TEST(OsdGeometry, PlacesTheWindowByDisplaySizeAndCorner) {
  const Displays laptop = std::vector{display(2560, 1440, true, 1.5F)};
  // A secondary display left of the primary one, listed first.
  const Displays two = std::vector{display(1280, 1024, false, 1.0F, -1280, 0), display(1920, 1080, true)};
  struct Case {
    const char* name;
    Displays displays;
    std::optional<std::int32_t> index;
    std::optional<std::uint8_t> size;
    std::optional<std::string> position;
    OsdGeometry expected;
  };
  const std::vector<Case> cases{
      {"double size bottom-right at 150 %",
       laptop,
       std::nullopt,
       200,
       "bottom-right",
       {320, 204, 480, 306, 2060, 1114}},
      {"base size, no position: top-left",
       laptop,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {160, 102, 240, 153, 20, 20}},
      {"capitals are not a corner name", laptop, std::nullopt, 100, "Top-Right", {160, 102, 240, 153, 20, 20}},
      {"unknown name is top-left", laptop, std::nullopt, 100, "centre", {160, 102, 240, 153, 20, 20}},
      {"top-right", laptop, 0, 100, "top-right", {160, 102, 240, 153, 2300, 20}},
      {"bottom-left", laptop, 0, 100, "bottom-left", {160, 102, 240, 153, 20, 1267}},
      {"size 0 sits at the corner offsets", laptop, std::nullopt, 0, "bottom-right", {0, 0, 0, 0, 2540, 1420}},
      {"size 255", laptop, std::nullopt, 255, "top-left", {408, 260.1, 612, 390, 20, 20}},
      {"index -1 picks the primary display", two, -1, 100, "top-left", {160, 102, 160, 102, 20, 20}},
      {"no index picks the primary display", two, std::nullopt, 100, "top-right", {160, 102, 160, 102, 1740, 20}},
      {"index 0 picks the first, left of the desktop origin", two, 0, 100, "top-left", {160, 102, 160, 102, -1260, 20}},
      {"index past the end picks the first", two, 5, 100, "top-right", {160, 102, 160, 102, -180, 20}},
      {"no primary marked: the first",
       std::vector{display(800, 600, false), display(1920, 1080, false)},
       -1,
       100,
       "bottom-right",
       {160, 102, 160, 102, 620, 478}},
      {"no display: 1920 x 1080 fallback",
       std::vector<platform::DisplayInfo>{},
       3,
       100,
       "bottom-right",
       {160, 102, 160, 102, 1740, 958}},
      {"failed query: fallback",
       std::unexpected(std::string("no X server")),
       std::nullopt,
       100,
       "bottom-right",
       {160, 102, 160, 102, 1740, 958}},
  };
  for (const auto& c : cases) {
    const OsdGeometry g = osd_geometry_on(c.displays, c.index, c.size, c.position);
    EXPECT_DOUBLE_EQ(g.logical_width, c.expected.logical_width) << c.name;
    EXPECT_DOUBLE_EQ(g.logical_height, c.expected.logical_height) << c.name;
    EXPECT_EQ(g.physical_width, c.expected.physical_width) << c.name;
    EXPECT_EQ(g.physical_height, c.expected.physical_height) << c.name;
    EXPECT_EQ(g.x, c.expected.x) << c.name;
    EXPECT_EQ(g.y, c.expected.y) << c.name;
  }
}

TEST(OsdGeometry, SaturatesInsteadOfWrapping) {
  // A display far out on the desktop: the right edge does not wrap around to a negative x.
  const Displays far = std::vector{display(4000000000U, 1080, true, 1.0F, 2147483000, 0)};
  const OsdGeometry g = osd_geometry_on(far, std::nullopt, 100, "top-right");
  EXPECT_EQ(g.x, 2147483647);
  const Displays huge_scale = std::vector{display(1920, 1080, true, 3.0e38F)};
  EXPECT_EQ(osd_geometry_on(huge_scale, std::nullopt, 255, std::nullopt).physical_width, 2147483647);
}

TEST(OsdPayload, WritesEveryKeyInOrderWithNullsForAbsentFields) {
  EXPECT_EQ(
      serialize_osd_payload(OsdPayload{"legacy", "", {}, {}, {}, {}, {}}).dump(),
      R"({"osd_type":"legacy","value":"","theme":null,"opacity":null,"bg_opacity":null,"size":null,"position":null})");
  EXPECT_EQ(serialize_osd_payload(OsdPayload{"touchpad", "false", "ocean", 100, 80, 255, "top-left"}).dump(),
            R"({"osd_type":"touchpad","value":"false","theme":"ocean","opacity":100,"bg_opacity":80,"size":255,)"
            R"("position":"top-left"})");
}

}  // namespace
}  // namespace mykestrix::osd
